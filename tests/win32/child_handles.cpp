// A child cabsim starts inherits its own output and no other handle: a file another child's
// output (or anything else) opened inheritable meanwhile stays the parent's alone, so it can be
// closed and deleted while the child runs.
//   child_handles WORKDIR    the check; exit 0 when it holds
//   child_handles child      what runs as the child: says it started, runs a while
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "sim/host/platform.h"
#include "sim/host/process.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (std::string(argv[1]) == "child") {
        std::puts("started");
        std::fflush(stdout);
        Sleep(2000);
        std::puts("ended");
        return 0;
    }
    const std::string dir = argv[1], other = dir + "/other.txt", out = dir + "/child.txt";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateFileW(cabsim::PathOf(other).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 2;
    DeleteFileW(cabsim::PathOf(out).wstring().c_str());  // a run before this one's
    cabsim::ChildExit exit;
    std::thread run([&] { exit = cabsim::RunChild({cabsim::SelfPath(), "child"}, out, 60); });
    auto said = [&] {
        std::ifstream in(cabsim::PathOf(out));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (int i = 0; i < 400 && said().find("started") == std::string::npos; ++i) Sleep(50);
    const bool running = said().find("ended") == std::string::npos;
    CloseHandle(h);
    const bool deleted = DeleteFileW(cabsim::PathOf(other).wstring().c_str()) != 0;
    const DWORD error = GetLastError();
    run.join();
    std::printf("child: %s; running at the delete: %s; other file deleted: %s (error %lu); child said: %s\n",
                exit.describe.c_str(), running ? "yes" : "no", deleted ? "yes" : "no",
                deleted ? 0ul : static_cast<unsigned long>(error), said().c_str());
    return exit.how == cabsim::ChildExit::Exited && exit.code == 0 && running && deleted &&
                   said() == "started\nended\n"
               ? 0
               : 1;
}
