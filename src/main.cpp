#include "lib/start_application.h"

// Arguments are accepted and ignored: every setting is compiled in.
#ifdef _WIN32
int wmain() {
#else
int main() {
#endif
    mirodel::start_application();
}
