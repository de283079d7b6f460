#include "core/net/exchangestop.h"

#include <utility>

namespace {
thread_local ExchangeStop *t_current = nullptr;
} // namespace

ExchangeStop::Use::Use(ExchangeStop &stop) : m_previous(t_current)
{
    t_current = &stop;
}

ExchangeStop::Use::~Use()
{
    t_current = m_previous;
}

ExchangeStop *ExchangeStop::current()
{
    return t_current;
}

void ExchangeStop::stop()
{
    m_stopped = true;
    // Taken out first: the cut ends the request, whose transport then clears it.
    if (const auto cut = std::exchange(m_cut, {}))
        cut();
}
