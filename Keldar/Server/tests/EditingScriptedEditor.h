#pragma once
// A scripted editor for the tests that run the real watcher of edited
// copies: another program that opens the copy and holds it, appends each
// line it is told (one save each), and quits when its input closes.

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VelmorTest {

class EditingScriptedEditor {
public:
    explicit EditingScriptedEditor(const boost::filesystem::path& copy) : path_(copy.string())
    {
        int input[2];
        EXPECT_EQ(::pipe(input), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        std::string script = "exec 3<\"$0\"; while IFS= read -r line; do printf '%s' \"$line\" >> \"$0\"; done";
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(), path_.data(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        input_ = input[1];
    }
    ~EditingScriptedEditor() { quit(); }
    EditingScriptedEditor(const EditingScriptedEditor&) = delete;
    EditingScriptedEditor& operator=(const EditingScriptedEditor&) = delete;

    void save(const std::string& text)
    {
        const std::string line = text + "\n";
        EXPECT_EQ(::write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // Ends the program and waits for it, by its own id.
    void quit()
    {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
            pid_ = 0;
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    pid_t pid_ = 0;
    int input_ = -1;
};

} // namespace VelmorTest
