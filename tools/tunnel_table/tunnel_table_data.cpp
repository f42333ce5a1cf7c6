// The tunnel table, embedded as read-only data from the file the generator
// wrote at build time (XOL_TUNNEL_TABLE_FILE), not compiled from source.
#include "warp/tunnel_table.h"

asm(R"(
    .section .rodata
    .balign 64
    .globl tunnelTable
    .hidden tunnelTable
    .type tunnelTable, @object
tunnelTable:
    .incbin ")" XOL_TUNNEL_TABLE_FILE R"("
    .if . - tunnelTable - 6291456
    .error "the tunnel table file does not hold 768 x 1024 cells of 8 bytes"
    .endif
    .size tunnelTable, . - tunnelTable
    .previous
)");
