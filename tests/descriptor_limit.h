// File descriptors in tests: how many the process has open, and a piece of a
// test run in a child process with few of them, so that the limit starves
// neither the test framework nor the tests that follow.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The descriptors the process has open, its listing's own included.
inline int OpenDescriptorCount()
{
    DIR* pDir = opendir("/proc/self/fd");
    int n = 0;
    while (readdir(pDir) != nullptr)
        ++n;
    closedir(pDir);
    return n;
}

// fn runs in a child whose descriptor limit, soft and hard, is nLimit; with
// nFree >= 0 every descriptor but nFree is then taken. What fn returns comes
// back; a child that does not end normally fails the test.
inline std::string RunWithDescriptors(rlim_t nLimit, int nFree,
                                      const std::function<std::string()>& fn)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return {};
    }
    pid_t pid = fork();
    if (pid < 0)
    {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0)
    {
        close(fds[0]);
        rlimit lim{nLimit, nLimit};
        if (setrlimit(RLIMIT_NOFILE, &lim) != 0)
            _exit(2);
        if (nFree >= 0)
        {
            std::vector<int> taken;
            taken.reserve(nLimit);
            for (int fd; (fd = dup(fds[1])) >= 0;)
                taken.push_back(fd);
            if (errno != EMFILE || taken.size() < static_cast<size_t>(nFree))
                _exit(3);
            for (int i = 0; i < nFree; ++i)
                close(taken[taken.size() - 1 - i]);
        }
        std::string result = fn();
        for (size_t done = 0; done < result.size();)
        {
            ssize_t n = write(fds[1], result.data() + done, result.size() - done);
            if (n <= 0)
                _exit(4);
            done += static_cast<size_t>(n);
        }
        _exit(0); // no exit handlers: they belong to the parent
    }
    close(fds[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        result.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int nStatus = 0;
    EXPECT_EQ(waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0)
        << "the child ended with status " << nStatus;
    return result;
}
