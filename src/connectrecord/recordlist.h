#pragma once

#include <Qt>

// The item role through which both record lists sort: each row model answers it with the value
// that the sort compares.
constexpr int RecordSortRole = Qt::UserRole + 1001;
