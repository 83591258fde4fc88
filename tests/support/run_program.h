// Runs a program the way the tests run the command line: no shell, so no
// argument is ever reinterpreted, with its standard output and standard
// error sent to files.
#pragma once

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zephra::test {

// The exit status, or 128 + the signal that ended the program. out and err
// may be the same file; append adds to the files instead of replacing them.
// usage, when given, receives what the program used (its peak memory).
inline int RunProgram(const std::string& program, std::vector<std::string> args,
                      const std::filesystem::path& out, const std::filesystem::path& err,
                      bool append = false, rusage* usage = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
        const int o = open(out.c_str(), flags, 0600);
        const int e = err == out ? o : open(err.c_str(), flags, 0600);
        if (o < 0 || e < 0) {
            _exit(126);
        }
        dup2(o, 1);
        dup2(e, 2);
        std::string name = program;
        std::vector<char*> argv{name.data()};
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(name.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage scratch{};
    if (pid < 0 || wait4(pid, &status, 0, usage != nullptr ? usage : &scratch) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The whole file as bytes in a string; empty when it cannot be read.
inline std::string ReadFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ProgramResult {
    int Status = -1;
    std::string Out; // standard output
    std::string Err; // standard error
};

// RunProgram with both outputs collected through files in scratch.
inline ProgramResult RunCaptured(const std::string& program, std::vector<std::string> args,
                                 const std::filesystem::path& scratch) {
    const std::filesystem::path out = scratch / "program.out";
    const std::filesystem::path err = scratch / "program.err";
    ProgramResult r;
    r.Status = RunProgram(program, std::move(args), out, err);
    r.Out = ReadFileText(out);
    r.Err = ReadFileText(err);
    return r;
}

} // namespace zephra::test
