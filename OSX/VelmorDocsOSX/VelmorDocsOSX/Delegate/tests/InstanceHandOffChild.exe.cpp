// A start of the program cut down to its single-instance hand-over, over
// the XDG folders of its environment. It waits until its standard input
// ends, so a test releases several starts at once by closing one pipe; then
// it hands its arguments (all but the first) to the running instance and
// ends with 0, or becomes the running instance: it then writes "running",
// each of its own arguments ("own <argument>") and each one handed over
// ("handed <argument>"), a line each, to the report file its first argument
// names, and runs until it is killed.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/InstanceHandOff.h"

#include <QtCore/QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void report(const std::string& file, const std::string& line)
{
    std::ofstream out(file, std::ios::app);
    out << line << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: velmorui_handoff_child <report file> [argument...]\n", stderr);
        return 2;
    }
    QCoreApplication application(argc, argv);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    const std::string reportFile = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    InstanceHandOff handOff;
    if (handOff.handOver(arguments)) {
        return 0;
    }
    report(reportFile, "running");
    for (const std::string& argument : arguments) {
        report(reportFile, "own " + argument);
    }
    handOff.onArguments([&reportFile](const std::vector<std::string>& handed) {
        for (const std::string& argument : handed) {
            report(reportFile, "handed " + argument);
        }
    });
    return QCoreApplication::exec();
}
