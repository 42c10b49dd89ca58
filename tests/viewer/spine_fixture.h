// Runs QUILMET in a child process on the headless host, so that every run starts with the
// viewer's state at its initial values, as a fresh program does.
//
// A run is the program's own start-up (the loader's start_program with the module
// definition and WinMain) and a script: each time the program would wait for input with
// nothing queued, the next step of the script runs inside it, with the viewer's state and
// the platform calls at hand.  A step writes what it finds to `out`; the parent gets that
// text and the exit code.  A script that runs out while the program still waits ends the
// child with kScriptExhausted.
#pragma once

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace win16::test {

constexpr int kScriptExhausted = 97;

using Step = std::function<void(std::ostream& out)>;

struct QuilmetRun {
    int exit_code = -1;  // the program's exit code; -1 when the child did not exit normally
    std::string out;     // what the steps wrote
    std::string err;     // the program's standard error (message boxes show there)
};

// `args` follow the program name; `env` is set in the child (an empty value unsets).
// WIN16_HOST is headless and WINDIR a fresh folder unless `env` says otherwise.
QuilmetRun run_quilmet(const std::vector<std::string>& args, const std::vector<Step>& script,
                       const std::map<std::string, std::string>& env = {});

}  // namespace win16::test
