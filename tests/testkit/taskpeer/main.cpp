// taskpeer: serves a front end's task-manager socket by hand and prints what it receives.
//   taskpeer RUNTIME_DIR PIPE_NAME [PREFIX:N:REPLY | PREFIX:N:close | PREFIX:N:silent]...
// The program then runs with XDG_RUNTIME_DIR=RUNTIME_DIR. Press Enter to stop.
#include <cstdio>
#include <iostream>

#include "TaskPeer.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNTIME_DIR PIPE_NAME [PREFIX:N:REPLY|PREFIX:N:close|PREFIX:N:silent]...\n",
                     argv[0]);
        return 2;
    }
    std::vector<testkit::PeerRule> rules;
    for (int i = 3; i < argc; ++i) {
        std::string r = argv[i];
        auto a = r.find(':'), b = r.find(':', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos) {
            std::fprintf(stderr, "bad rule: %s\n", argv[i]);
            return 2;
        }
        testkit::PeerRule rule{r.substr(0, a), std::atoi(r.substr(a + 1, b - a - 1).c_str()),
                               r.substr(b + 1), false};
        if (rule.reply == "close") rule = {rule.prefix, rule.nth, "", true};
        if (rule.reply == "silent") rule = {rule.prefix, rule.nth, "", false, true};
        rules.push_back(rule);
    }
    testkit::TaskPeer peer(argv[1], argv[2], rules);
    std::string dummy;
    std::getline(std::cin, dummy);
    peer.Stop();
    for (const auto& l : peer.Lines()) std::cout << l << '\n';
    return 0;
}
