// The shared screen: programs started for one display run as tasks of one hosting process.
//
// A program started with WIN16_SHARE=auto, the default (with its module file, NAME-task.so,
// beside it or, installed, in the library folder's win16/)
// looks for the shared screen of its display: the X display's name, or on the headless host
// the name WIN16_SHARE_NAME gives (without one, a headless program runs alone).  A program
// without the X11 host joins its X display's screen only when one is running.  The screen
// is a Unix socket in a private runtime folder ($XDG_RUNTIME_DIR/win16, else a 0700 folder
// of the user's in the temp dir).  With nobody listening there, the program starts the
// hosting process (its own executable, detached, with no terminal and none of its streams)
// and joins it as any later program does: it hands over its command line, current folder,
// settings (WINDIR, HOME, XDG_CONFIG_HOME and the WIN16_ variables) and its standard streams
// (passed as descriptors), waits while its task runs and exits with the task's exit code.
// The host accepts only its own user (peer credentials), ends a task whose starting process
// has gone, and ends when its last task has.  A socket with no process behind it is
// replaced.
//
// Start reading at program_main.
#pragma once

#include <string>
#include <vector>

#include "kernel/loader.h"

namespace win16 {

// The loader's main: host the shared screen (the process started for that), or join one,
// or else run the program alone with start_program.
int program_main(const ModuleDefinition& definition, int argc, char** argv, WinMainProc winmain);

// What a starting process hands over.
struct JoinRequest {
    std::string module_path;
    std::string program_file;
    std::string cwd;
    std::vector<std::string> args;
    std::vector<std::string> environment;
};

// Whether this program can show the X display's screen (the host layer says so when the X11
// host is linked in).  A program that cannot joins a running screen of its display but never
// starts one: a screen hosted by it could show nobody's windows.
void set_x11_host_linked(bool linked);

// The socket of a shared screen by its name ("" when no private folder can be had).
std::string share_socket_path(const std::string& name);
// The shared screen's name for this process's settings, "" for none (run alone).
std::string share_name();

// Joins the shared screen at `socket_path` (starting its host from `host_program` when none
// listens, unless host_program is empty); true with the task's exit code, false when it could
// not be joined.
bool join_shared_screen(const std::string& socket_path, const std::string& host_program, const JoinRequest& request,
                        int& exit_code);
// Hosts the shared screen at `socket_path` until its last task ends; the process's exit code.
int host_shared_screen(const std::string& socket_path);

// The wire format of a request (tests).
std::vector<char> encode_request(const JoinRequest& request);
bool decode_request(const std::vector<char>& bytes, JoinRequest& request);
// Sends a whole request on a connected socket, as a starting program does: the header with
// its standard streams, then the request; false when the peer took less.
bool send_request(int fd, const JoinRequest& request);

}  // namespace win16
