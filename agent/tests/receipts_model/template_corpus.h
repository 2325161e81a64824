#pragma once

// Templates and payloads rendered both by our engine and by Python's jinja2.
// Kept apart from the test class: moc does not read raw strings with quotes.

#include <string>
#include <vector>

struct Case {
    std::string tpl;
    std::string payload;
};

std::vector<Case> corpus();
