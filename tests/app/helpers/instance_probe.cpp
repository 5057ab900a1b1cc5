// Test helper: asks whether it is the first instance for a name, prints 1 or 0, then stays
// alive until its standard input closes (or it is killed).
#include "CMultipleInstanceApp.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    CMultipleInstanceApp app;
    bool first = app.VerifiePremierLancement(argv[1]);
    std::printf("%d\n", first ? 1 : 0);
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}
