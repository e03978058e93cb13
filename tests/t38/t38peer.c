/* A T.38 fax terminal for the tests: spandsp's t38_terminal sending or receiving a TIFF
   over UDPTL on 127.0.0.1, with UDPTL written here independently of the device library
   (sequence numbers, the primary IFP, a count of secondary IFPs; received secondaries
   recover lost datagrams). Datagrams are dropped in both directions by a seeded
   generator, so a loss pattern replays. At the end one line of JSON on stdout:
     {"status": "...", "ok": true, "pages": N, "ecm": 0|1, "bit_rate": R, "encoding": E,
      "bad_rows": B, "recovered": K, "lost": L, "dropped_in": I, "dropped_out": O}
   With --t31 LINK it is instead spandsp's T.31 Class 1 modem (t31) with its line side T.38: a
   pty whose slave LINK names, for a fax program such as efax to dial out on; it ends when the
   program closes the pty (then "status" is "pty closed").
   Usage: t38peer --local PORT --remote PORT (--send TIFF | --receive TIFF | --t31 LINK)
                  [--calling] [--ecm 0|1] [--redundancy N] [--version V] [--drop PERCENT]
                  [--seed S] [--unpaced] [--timeout SECONDS] [--log]                      */
#define _XOPEN_SOURCE 600
#define _DEFAULT_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#define MAX_DATAGRAM 2048
#define MAX_REDUNDANCY 8
#define SAMPLES_PER_TICK 160 /* 20 ms at 8000 samples a second */
#define TICK_MS 20

struct peer {
    int socket;
    struct sockaddr_in remote;
    t38_terminal_state_t* terminal;
    t31_state_t* modem;
    t38_core_state_t* core;
    int pty;
    int pty_opened;
    int call_placed;
    int held; /* t31's buffer is full (its CTS off): the pty is not read */
    int redundancy;
    unsigned drop_percent;
    uint32_t random_state;
    uint16_t tx_sequence;
    uint8_t history[MAX_REDUNDANCY][MAX_DATAGRAM];
    int history_length[MAX_REDUNDANCY];
    int history_count;
    int rx_started;
    uint16_t rx_expected;
    long recovered, lost, dropped_in, dropped_out;
    int done;
    int completion;
};

static uint32_t next_random(struct peer* p) {
    uint32_t x = p->random_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p->random_state = x;
    return x;
}

static int dropped(struct peer* p) { return p->drop_percent > 0 && next_random(p) % 100 < p->drop_percent; }

static int put_length(uint8_t* out, int at, int length) {
    if (length < 128) {
        out[at++] = (uint8_t)length;
    } else {
        out[at++] = (uint8_t)(0x80 | (length >> 8));
        out[at++] = (uint8_t)length;
    }
    return at;
}

static int get_length(const uint8_t* in, int length, int* at, int* value) {
    if (*at >= length) return -1;
    if ((in[*at] & 0x80) == 0) {
        *value = in[(*at)++];
        return 0;
    }
    if ((in[*at] & 0xC0) == 0xC0 || *at + 1 >= length) return -1;
    *value = ((in[*at] & 0x3F) << 8) | in[*at + 1];
    *at += 2;
    return 0;
}

static int tx_packet(t38_core_state_t* core, void* user_data, const uint8_t* buf, int len, int count) {
    struct peer* p = user_data;
    uint8_t out[MAX_DATAGRAM * 2];
    int at = 0, i, secondaries;
    (void)core;
    if (len <= 0 || len > MAX_DATAGRAM / 2) return -1;
    out[at++] = (uint8_t)(p->tx_sequence >> 8);
    out[at++] = (uint8_t)p->tx_sequence;
    at = put_length(out, at, len);
    memcpy(out + at, buf, len);
    at += len;
    out[at++] = 0; /* secondary IFP packets */
    secondaries = p->redundancy < p->history_count ? p->redundancy : p->history_count;
    out[at++] = (uint8_t)secondaries;
    for (i = 0; i < secondaries; i++) {
        int slot = (p->tx_sequence + MAX_REDUNDANCY - 1 - i) % MAX_REDUNDANCY;
        at = put_length(out, at, p->history_length[slot]);
        memcpy(out + at, p->history[slot], p->history_length[slot]);
        at += p->history_length[slot];
    }
    memcpy(p->history[p->tx_sequence % MAX_REDUNDANCY], buf, len);
    p->history_length[p->tx_sequence % MAX_REDUNDANCY] = len;
    if (p->history_count < MAX_REDUNDANCY) p->history_count++;
    p->tx_sequence++;
    /* spandsp asks for repeats of the packets that start or end a signal; each copy may be lost. */
    for (i = 0; i < (count > 0 ? count : 1); i++) {
        if (dropped(p)) {
            p->dropped_out++;
            continue;
        }
        sendto(p->socket, out, at, 0, (struct sockaddr*)&p->remote, sizeof p->remote);
    }
    return 0;
}

static void rx_datagram(struct peer* p, const uint8_t* in, int length) {
    const uint8_t* pieces[MAX_REDUNDANCY + 1];
    int lengths[MAX_REDUNDANCY + 1];
    int at = 2, count = 0, i, primary_length;
    uint16_t sequence;
    int16_t ahead;
    if (length < 4) return;
    sequence = (uint16_t)(in[0] << 8 | in[1]);
    if (get_length(in, length, &at, &primary_length) || primary_length == 0 || at + primary_length > length) return;
    pieces[0] = in + at;
    lengths[0] = primary_length;
    at += primary_length;
    if (at < length && (in[at] & 0x80) == 0) {
        at++;
        if (get_length(in, length, &at, &count) == 0) {
            if (count > MAX_REDUNDANCY) count = MAX_REDUNDANCY;
            for (i = 0; i < count; i++) {
                if (get_length(in, length, &at, &lengths[i + 1]) || at + lengths[i + 1] > length) {
                    count = i;
                    break;
                }
                pieces[i + 1] = in + at;
                at += lengths[i + 1];
            }
        } else {
            count = 0;
        }
    }
    ahead = p->rx_started ? (int16_t)(uint16_t)(sequence - p->rx_expected) : 0;
    if (ahead < 0) return;
    if (ahead > 1024) ahead = 0;
    p->rx_started = 1;
    for (i = ahead; i > 0; i--) {
        uint16_t missing = (uint16_t)(sequence - i);
        if (i <= count) {
            p->recovered++;
            t38_core_rx_ifp_packet(p->core, pieces[i], lengths[i], missing);
        } else {
            p->lost++;
        }
    }
    t38_core_rx_ifp_packet(p->core, pieces[0], lengths[0], sequence);
    p->rx_expected = (uint16_t)(sequence + 1);
}

static void phase_e(t30_state_t* s, void* user_data, int completion_code) {
    struct peer* p = user_data;
    (void)s;
    p->done = 1;
    p->completion = completion_code;
}

static int pty_write(at_state_t* s, void* user_data, const uint8_t* buf, size_t len) {
    struct peer* p = user_data;
    (void)s;
    while (len > 0) {
        ssize_t n = write(p->pty, buf, len);
        if (n <= 0) return -1;
        buf += n;
        len -= (size_t)n;
    }
    return 0;
}

/* The program dialled (ATD): the far end is there at once; the call event goes from the loop. */
static int modem_control(t31_state_t* s, void* user_data, int op, const char* num) {
    struct peer* p = user_data;
    (void)s;
    (void)num;
    if (op == AT_MODEM_CONTROL_CALL || op == AT_MODEM_CONTROL_ANSWER) p->call_placed = 1;
    if (op == AT_MODEM_CONTROL_CTS) p->held = num == NULL;
    return 0;
}

static int open_pty(struct peer* p, const char* link) {
    p->pty = posix_openpt(O_RDWR | O_NOCTTY);
    if (p->pty < 0 || grantpt(p->pty) || unlockpt(p->pty)) return -1;
    unlink(link);
    if (symlink(ptsname(p->pty), link) != 0) return -1;
    fcntl(p->pty, F_SETFL, O_NONBLOCK);
    return 0;
}

/* What the program on the pty wrote; 0 once it has closed the pty after opening it. */
static int pty_read(struct peer* p) {
    char in[1024];
    ssize_t got = read(p->pty, in, sizeof in);
    if (got > 0) {
        p->pty_opened = 1;
        t31_at_rx(p->modem, in, (int)got);
        return 1;
    }
    return got < 0 && errno == EIO && p->pty_opened ? 0 : 1;
}

static long now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

int main(int argc, char** argv) {
    struct peer p;
    int local = 0, remote = 0, calling = 0, ecm = 1, version = 0, unpaced = 0, timeout_s = 180, log = 0, i;
    const char *send_file = NULL, *receive_file = NULL, *t31_link = NULL;
    struct sockaddr_in address;
    t30_state_t* t30;
    t30_stats_t stats;
    long start, next_tick;
    int buffer = 4 * 1024 * 1024;

    memset(&p, 0, sizeof p);
    p.redundancy = 3;
    p.random_state = 1;
    for (i = 1; i < argc; i++) {
        const char *a = argv[i], *v = i + 1 < argc ? argv[i + 1] : NULL;
        if (!strcmp(a, "--calling")) calling = 1;
        else if (!strcmp(a, "--unpaced")) unpaced = 1;
        else if (!strcmp(a, "--log")) log = 1;
        else if (!v) {
            fprintf(stderr, "t38peer: %s needs a value\n", a);
            return 2;
        } else if (!strcmp(a, "--local")) local = atoi(argv[++i]);
        else if (!strcmp(a, "--remote")) remote = atoi(argv[++i]);
        else if (!strcmp(a, "--send")) send_file = argv[++i];
        else if (!strcmp(a, "--receive")) receive_file = argv[++i];
        else if (!strcmp(a, "--t31")) t31_link = argv[++i];
        else if (!strcmp(a, "--ecm")) ecm = atoi(argv[++i]);
        else if (!strcmp(a, "--redundancy")) p.redundancy = atoi(argv[++i]);
        else if (!strcmp(a, "--version")) version = atoi(argv[++i]);
        else if (!strcmp(a, "--drop")) p.drop_percent = (unsigned)atoi(argv[++i]);
        else if (!strcmp(a, "--seed")) p.random_state = (uint32_t)strtoul(argv[++i], NULL, 10) | 1;
        else if (!strcmp(a, "--timeout")) timeout_s = atoi(argv[++i]);
        else {
            fprintf(stderr, "t38peer: unknown option %s\n", a);
            return 2;
        }
    }
    if (local <= 0 || remote <= 0 || (!!send_file + !!receive_file + !!t31_link) != 1 || p.redundancy < 0 ||
        p.redundancy > MAX_REDUNDANCY) {
        fprintf(stderr, "t38peer: give --local, --remote and one of --send, --receive or --t31\n");
        return 2;
    }
    p.socket = socket(AF_INET, SOCK_DGRAM, 0);
    setsockopt(p.socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((uint16_t)local);
    if (bind(p.socket, (struct sockaddr*)&address, sizeof address) != 0) {
        perror("t38peer: bind");
        return 2;
    }
    p.remote = address;
    p.remote.sin_port = htons((uint16_t)remote);

    if (t31_link) {
        if (open_pty(&p, t31_link) != 0) {
            perror("t38peer: pty");
            return 2;
        }
        p.modem = t31_init(NULL, pty_write, &p, modem_control, &p, tx_packet, &p);
        t31_set_mode(p.modem, 1);
        t31_set_t38_config(p.modem, unpaced);
        p.core = t31_get_t38_core_state(p.modem);
        t38_set_t38_version(p.core, version);
        if (log) span_log_set_level(t31_get_logging_state(p.modem), SPAN_LOG_FLOW | SPAN_LOG_SHOW_TAG);
        t30 = NULL;
    } else {
        p.terminal = t38_terminal_init(NULL, calling, tx_packet, &p);
        t38_terminal_set_config(p.terminal, unpaced ? T38_TERMINAL_OPTION_NO_PACING : 0);
        p.core = t38_terminal_get_t38_core_state(p.terminal);
        t38_set_t38_version(p.core, version);
        t30 = t38_terminal_get_t30_state(p.terminal);
        t30_set_tx_ident(t30, calling ? "t38peer caller" : "t38peer answer");
        t30_set_ecm_capability(t30, ecm);
        t30_set_supported_compressions(t30, T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION |
                                                (ecm ? T30_SUPPORT_T6_COMPRESSION : 0));
        if (send_file) t30_set_tx_file(t30, send_file, -1, -1);
        else t30_set_rx_file(t30, receive_file, -1);
        t30_set_phase_e_handler(t30, phase_e, &p);
        if (log) {
            span_log_set_level(t38_terminal_get_logging_state(p.terminal), SPAN_LOG_FLOW | SPAN_LOG_SHOW_TAG);
            span_log_set_level(t30_get_logging_state(t30), SPAN_LOG_FLOW | SPAN_LOG_SHOW_TAG);
        }
    }
    if (log) span_log_set_level(t38_core_get_logging_state(p.core), SPAN_LOG_FLOW | SPAN_LOG_SHOW_TAG);
    printf("{\"ready\": true}\n");
    fflush(stdout);

    start = now_ms();
    next_tick = start;
    while (!p.done && now_ms() - start < timeout_s * 1000L) {
        struct pollfd wait[2] = {{p.socket, POLLIN, 0}, {p.modem && !p.held ? p.pty : -1, POLLIN, 0}};
        long left = next_tick - now_ms();
        if (poll(wait, 2, left > 0 ? (int)left : 0) > 0) {
            uint8_t in[MAX_DATAGRAM];
            if (wait[1].revents & POLLIN) {
                if (!pty_read(&p)) break;
            } else if (wait[1].revents & POLLHUP) {
                /* Nobody has the pty's other end: ended once the program had it, else not begun. */
                if (p.pty_opened) break;
                left = next_tick - now_ms();
                if (left > 0) usleep((useconds_t)left * 1000);
            }
            ssize_t got;
            while ((got = recv(p.socket, in, sizeof in, MSG_DONTWAIT)) > 0) {
                if (dropped(&p)) p.dropped_in++;
                else rx_datagram(&p, in, (int)got);
            }
        }
        if (now_ms() >= next_tick) {
            if (p.modem) {
                if (p.call_placed) {
                    p.call_placed = 0;
                    t31_call_event(p.modem, AT_CALL_EVENT_CONNECTED);
                }
                t31_t38_send_timeout(p.modem, SAMPLES_PER_TICK);
            } else {
                t38_terminal_send_timeout(p.terminal, SAMPLES_PER_TICK);
            }
            next_tick += TICK_MS;
        }
    }
    if (p.modem) {
        printf(
            "{\"status\": \"%s\", \"ok\": true, \"pages\": 0, \"recovered\": %ld, \"lost\": %ld, "
            "\"dropped_in\": %ld, \"dropped_out\": %ld}\n",
            p.pty_opened ? "pty closed" : "timed out", p.recovered, p.lost, p.dropped_in, p.dropped_out);
        unlink(t31_link);
        return 0;
    }
    t30_get_transfer_statistics(t30, &stats);
    printf(
        "{\"status\": \"%s\", \"ok\": %s, \"pages\": %d, \"ecm\": %d, \"bit_rate\": %d, \"encoding\": %d, "
        "\"bad_rows\": %d, \"recovered\": %ld, \"lost\": %ld, \"dropped_in\": %ld, \"dropped_out\": %ld}\n",
        p.done ? t30_completion_code_to_str(p.completion) : "timed out",
        p.done && p.completion == T30_ERR_OK ? "true" : "false", send_file ? stats.pages_tx : stats.pages_rx,
        stats.error_correcting_mode, stats.bit_rate, stats.encoding, stats.bad_rows, p.recovered, p.lost, p.dropped_in,
        p.dropped_out);
    fflush(stdout);
    return p.done && p.completion == T30_ERR_OK ? 0 : 1;
}
