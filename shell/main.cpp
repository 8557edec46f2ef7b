// qtesk: the desktop program.

#include "teskapp.h"

int main(int argc, char** argv) {
    TeskApp app(argc, argv);
    return app.StartUp();
}
