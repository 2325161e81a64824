#pragma once

class QWidget;

namespace qiro::app::tables {

// The tables page while its first load runs: the count line and three
// sections in outline, shimmering together.
QWidget *buildTablesSkeleton();

} // namespace qiro::app::tables
