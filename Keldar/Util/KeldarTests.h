#pragma once
// KeldarTests: the core's registry of built-in tests, which this system
// leaves empty; it answers as an empty registry does.

#include <functional>
#include <string>
#include <vector>

class KeldarTests {
public:
    KeldarTests() = delete;

    static const std::vector<std::function<std::string()>>& allTests();
    static int getNumberOfTests(bool includeSlow);
    static std::string getTestName(int index);
    static std::string runTest(int index);
};
