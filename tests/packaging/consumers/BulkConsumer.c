/* A program of a trelwinfax32 user, built from the installed tree (CMake package or
 * pkg-config): the loop device echoes what is written. Exit code 0 when it did. */
#include <stdio.h>
#include <string.h>

#include <trelwinfax32.h>

int main(void) {
    static const char sent[] = "ATZ\r";
    char received[16] = {0};
    TrelCount length = sizeof sent - 1;
    int echoed;
    if (!OpenBulk("loop")) {
        printf("bulk consumer %s: OpenBulk(loop) failed\n", TRELWINFAX32_VERSION);
        return 1;
    }
    echoed = WriteBulk(sent, &length) && length == sizeof sent - 1;
    length = sizeof received;
    echoed = echoed && ReadBulk(received, &length) && length == sizeof sent - 1 && memcmp(received, sent, length) == 0;
    CloseBulk();
    printf("bulk consumer %s: %s\n", TRELWINFAX32_VERSION, echoed ? "loop echo ok" : "loop echo differs");
    return echoed ? 0 : 1;
}
