// The three offset fields: random grids, their drift, and the brightness table.
#include "platform/parallel_loop.h"
#include "platform/random15.h"
#include "spheres/spheres_engine.h"

static int32_t nextComponent() {
    return wobbleComponentOf(random15());
}

void randomizeWobbleGrid(WobbleNode* grid) {
    for (int i = 0; i < kWobbleNodes; ++i) {
        grid[i].dx = nextComponent();
        grid[i].dy = nextComponent();
    }
}

void driftWobbleField(WobbleField* field) {
    const int32_t c = field->stepCounter + 1;
    if (c == 4) {
        field->stepCounter = 0;
        randomizeWobbleGrid(field->fTarget);
    } else {
        field->stepCounter = c;
    }
    // Components stay within +-16 pixels, so the differences cannot overflow;
    // a step of d >> 4 lies between 0 and d, so the offset stays between
    // its value and the target's.
    WobbleNode* current = field->fCurrent;
    const WobbleNode* target = field->fTarget;
    for (int i = 0; i < kWobbleNodes; ++i) {
        current[i].dx += (target[i].dx - current[i].dx) >> 4;
        current[i].dy += (target[i].dy - current[i].dy) >> 4;
    }
}

// Each node takes eight values: dx and dy of fields 0, 1, 2, then two unused.
static void drawInterleavedGrids(WobbleField* fields, WobbleNode* WobbleField::*grid) {
    for (int i = 0; i < kWobbleNodes; ++i) {
        for (int f = 0; f < kLayerCount; ++f) {
            WobbleNode& node = (fields[f].*grid)[i];
            node.dx = nextComponent();
            node.dy = nextComponent();
        }
        random15();
        random15();
    }
}

void drawInitialWobbleGrids(WobbleField* fields) {
    drawInterleavedGrids(fields, &WobbleField::fCurrent);
    drawInterleavedGrids(fields, &WobbleField::fTarget);
    // Field 1 redraws its target a frame before fields 0 and 2.
    fields[0].stepCounter = 0;
    fields[1].stepCounter = 1;
    fields[2].stepCounter = 0;
}

void buildThirdsTable(int32_t* table) {
    parallelFor(kThirdsTableSize, 256, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i)
            table[i] = int32_t(i / 3);
    });
}
