#pragma once
// TestFixtures: a core object that exists only to be driven through the C
// interface by the bridge library's tests: values, strings, sequences and
// objects crossing, events raised with each dispatch type, a backtrace, and
// exceptions reported through the last-exception record or swallowed.
// Nothing in the program calls it. Every operation runs on the caller's
// thread; nodeIDList is not guarded. Logs on "TestFixtures".

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeAction.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Util/TestEvent.h"

#include <cstdint>
#include <string>
#include <vector>

class TestFixtures {
public:
    // Lowers the channel to TRACE when it is above, so every line is written.
    TestFixtures();

    int nativeIdentity(int value) const { return value; }
    int echoInt(int value) const { return value; }
    std::int64_t echoInt64(std::int64_t value) const { return value; }
    Node::RegenerateMode echoSimpleEnum(Node::RegenerateMode value) const { return value; }
    // Logs "echoString(<text> : <its bytes in hex>)" at DEBUG.
    std::string echoString(const std::string& text) const;

    std::vector<std::string> getSomeStrings(int count) const;
    std::vector<std::int64_t> getSomeInts(int count) const;
    TestEventList getSomeObjects(int count) const;
    std::int64_t sumSomeInts(const std::vector<std::int64_t>& values) const;
    // Wraps as 32-bit two's complement; an empty element throws.
    std::int32_t sumSomeObjs(const TestEventList& events) const;

    // With reset, a new list of the browse root and all-libraries ids.
    NodeIDListPtr getNodeIDListPtr(bool reset);
    void setNodeIDListPtr(const NodeIDListPtr& list);

    NodeActionList getNodeActionList() const;
    // Empty when every view of a node action converts back to the action.
    std::string checkNodeActionPointerLayout() const;

    void raiseTestEvent(int id) const;
    void raiseTestEventSequential(int id) const;
    void raiseTestEventOnMainWorkerThread(int id) const;
    void raiseTestEventOnUiThread(int id) const;
    void raiseMultipleTestEventsOnSequential(int count) const;

    std::string callGetBacktrace() const;
    std::string callGetBacktraceInner() const;

    // 42, or throws Zyr::NullPointerException / std::runtime_error "hello world".
    int exceptionDeclared(bool shouldThrow) const;
    int exceptionNotDeclared(bool shouldThrow) const;

    int getNumberOfTests() const;
    std::string getTestName(int index) const;
    std::string runTest(int index) const;

private:
    NodeIDListPtr nodeIDList;
};
