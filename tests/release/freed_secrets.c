/* Preloaded into a process under test: every block handed to free() or moved by realloc() is searched for
 * the byte strings of the file that ZENTO_SECRETS names (records of a 4-byte little-endian length and the
 * bytes), and each find is appended to the file ZENTO_SECRETS_FOUND as "<record> <block size>\n". Only heap
 * blocks are seen: memory mapped by other means, stack copies and blocks never freed are not. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void __libc_free(void* block);
void* __libc_realloc(void* block, size_t size);

enum { NEEDLE_ROOM = 8192, MAX_NEEDLES = 16 };

static unsigned char needle_bytes[NEEDLE_ROOM];
static const unsigned char* needles[MAX_NEEDLES];
static size_t needle_sizes[MAX_NEEDLES];
static int needle_count = -1; /* -1: not yet read */

/* Read with open() and read() alone: nothing here may allocate. */
static void read_needles(void) {
    needle_count = 0;
    const char* path = getenv("ZENTO_SECRETS");
    int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        return;
    }
    ssize_t size = read(fd, needle_bytes, sizeof needle_bytes);
    close(fd);
    size_t at = 0;
    while (size > 0 && at + 4 <= (size_t)size && needle_count < MAX_NEEDLES) {
        size_t length = (size_t)needle_bytes[at] | (size_t)needle_bytes[at + 1] << 8 |
                        (size_t)needle_bytes[at + 2] << 16 | (size_t)needle_bytes[at + 3] << 24;
        at += 4;
        if (length == 0 || at + length > (size_t)size) {
            break;
        }
        needles[needle_count] = needle_bytes + at;
        needle_sizes[needle_count++] = length;
        at += length;
    }
}

static void write_number(char* out, size_t* at, size_t value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) {
        out[(*at)++] = digits[--count];
    }
}

static void report(int needle, size_t block_size) {
    const char* path = getenv("ZENTO_SECRETS_FOUND");
    int fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    if (fd < 0) {
        return;
    }
    char line[64];
    size_t at = 0;
    write_number(line, &at, (size_t)needle);
    line[at++] = ' ';
    write_number(line, &at, block_size);
    line[at++] = '\n';
    ssize_t ignored = write(fd, line, at);
    (void)ignored;
    close(fd);
}

/* A bit for each needle that the block holds. */
static unsigned found_in(void* block, size_t size) {
    if (needle_count < 0) {
        read_needles();
    }
    unsigned found = 0;
    for (int i = 0; i < needle_count; ++i) {
        found |= memmem(block, size, needles[i], needle_sizes[i]) != NULL ? 1U << i : 0U;
    }
    return found;
}

static void report_all(unsigned found, size_t block_size) {
    for (int i = 0; i < MAX_NEEDLES; ++i) {
        if (found & (1U << i)) {
            report(i, block_size);
        }
    }
}

void free(void* block) {
    if (block != NULL) {
        size_t size = malloc_usable_size(block);
        report_all(found_in(block, size), size);
    }
    __libc_free(block);
}

/* What a moved block held stays behind in the freed one. */
void* realloc(void* block, size_t size) {
    if (block == NULL) {
        return __libc_realloc(block, size);
    }
    size_t old_size = malloc_usable_size(block);
    unsigned found = found_in(block, old_size);
    void* moved = __libc_realloc(block, size);
    if (moved != block && (moved != NULL || size == 0)) {
        report_all(found, old_size);
    }
    return moved;
}
