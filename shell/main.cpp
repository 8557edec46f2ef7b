// qtesk: the desktop program.

#include "shell/teskapp.h"

int main(int argc, char** argv) {
    qtesk::shell::TeskApp app(argc, argv);
    return app.StartUp();
}
