#pragma once

#include <QStringList>

// The 81 provinces in the order every province list shows them (not sorted).
namespace Provinces {
const QStringList &names();
} // namespace Provinces
