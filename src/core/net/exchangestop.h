#pragma once

#include <functional>

// A way for the user to end the provider requests a wait makes on this thread.
//
// While a Use lives, every request HttpTransport posts on this thread can be
// ended by stop(): the request under way is cut off at once (its socket
// closed, its local loop left), and every later one is not made. What a cut
// request may have done is told as for a lost answer: HttpResult::requestSent
// says whether it may have reached the provider, HttpResult::stopped that the
// user ended it. Without a Use the transport waits as it always did, input
// held back until the answer (or the time-out) comes.
class ExchangeStop
{
public:
    // Makes `stop` the one this thread's requests answer to, for the Use's life.
    class Use
    {
    public:
        explicit Use(ExchangeStop &stop);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        ExchangeStop *m_previous;
    };

    ExchangeStop() = default;
    ExchangeStop(const ExchangeStop &) = delete;
    ExchangeStop &operator=(const ExchangeStop &) = delete;

    void stop();
    bool stopped() const { return m_stopped; }

    // The stop this thread's requests answer to now, or none.
    static ExchangeStop *current();

    // For the transport: what ends the request under way (empty: none is out).
    void setCut(std::function<void()> cut) { m_cut = std::move(cut); }

private:
    bool m_stopped = false;
    std::function<void()> m_cut;
};
