// qtesk: the desktop program.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/teskapp.h"

namespace {

// Answers what needs no window; a failed write to stdout is a failure, as for the tools.
int Print(const char* text) {
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    if (!written) {
        std::perror("qtesk: error writing to standard output");
    }
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using qtesk::shell::StartupRequest;
    switch (qtesk::shell::RequestOf({argv + std::min(argc, 1), argv + argc})) {
        case StartupRequest::Help:
            return Print(qtesk::shell::UsageText());
        case StartupRequest::Version:
            return Print("qtesk " QTESK_VERSION "\n");
        case StartupRequest::Run:
            break;
    }
    qtesk::shell::TeskApp app(argc, argv);
    return app.StartUp();
}
