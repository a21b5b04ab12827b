// taskpeer: serves a front end's task-manager socket by hand and prints what it receives.
//   taskpeer RUNTIME_DIR PIPE_NAME [PREFIX:N:REPLY | PREFIX:N:close | PREFIX:N:silent]...
// RUNTIME_DIR must be a folder; the socket is RUNTIME_DIR/pivralink/PIPE_NAME, and pivralink/ is
// made there (mode 0700) when missing. Once it listens, a line on the standard error says so and
// names the XDG_RUNTIME_DIR to run the program with. Press Enter (or end the input) to stop: the
// lines received go to the standard output. A command line or a path it cannot use: a message
// and exit 2.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "TaskPeer.h"

namespace {
const char* const kRule = "PREFIX:N:REPLY|PREFIX:N:close|PREFIX:N:silent";
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "taskpeer: %s missing\nusage: taskpeer RUNTIME_DIR PIPE_NAME [%s]...\n",
                     argc < 2 ? "RUNTIME_DIR and PIPE_NAME are" : "PIPE_NAME is", kRule);
        return 2;
    }
    std::vector<testkit::PeerRule> rules;
    for (int i = 3; i < argc; ++i) {
        std::string r = argv[i];
        auto a = r.find(':'), b = r.find(':', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos) {
            std::fprintf(stderr, "taskpeer: bad rule: %s (a rule is %s)\n", argv[i], kRule);
            return 2;
        }
        testkit::PeerRule rule{r.substr(0, a), std::atoi(r.substr(a + 1, b - a - 1).c_str()), r.substr(b + 1), false};
        if (rule.reply == "close") rule = {rule.prefix, rule.nth, "", true};
        if (rule.reply == "silent") rule = {rule.prefix, rule.nth, "", false, true};
        rules.push_back(rule);
    }
    // A mistyped folder is refused rather than made: the program, run with the folder meant,
    // would never find the socket.
    struct stat st {};
    char runtimeDir[PATH_MAX];
    if (::stat(argv[1], &st) != 0 || !::realpath(argv[1], runtimeDir)) {
        std::fprintf(stderr, "taskpeer: cannot use RUNTIME_DIR %s: %s (it is not made: make it first)\n", argv[1],
                     std::strerror(errno));
        return 2;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "taskpeer: cannot use RUNTIME_DIR %s: not a folder\n", argv[1]);
        return 2;
    }
    try {
        testkit::TaskPeer peer(runtimeDir, argv[2], rules);
        std::fprintf(stderr, "taskpeer: ready on %s; run the program with XDG_RUNTIME_DIR=%s\n",
                     peer.SocketPath().c_str(), runtimeDir);
        std::string dummy;
        std::getline(std::cin, dummy);
        peer.Stop();
        for (const auto& l : peer.Lines()) std::cout << l << '\n';
    } catch (const std::exception& e) {
        std::fprintf(stderr, "taskpeer: %s\n", e.what());
        return 2;
    }
    return 0;
}
