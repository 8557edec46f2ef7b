// qtesk: the desktop program.

#include "shell/teskapp.h"

int main(int argc, char** argv) {
    TeskApp app(argc, argv);
    return app.StartUp();
}
