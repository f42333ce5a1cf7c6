// Renders the tunnel table at build time: rays cast from a viewpoint inside a
// bent tube of radius 1, each view pixel taking the texture coordinates of the
// wall point it meets first. The tube dips in front of the viewer and then
// climbs, so the floor of the dip and the ceiling of the climb hide the wall
// behind them along two arches.
//
// Usage: xol_tunnel_table_generator <output file>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/parallel_loop.h"
#include "warp/tunnel_table.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// One piece of the centre line, which lies in the plane x = 0. Curvature is
// the turn of the heading per unit length (positive climbs); 0 is straight.
struct Piece {
    double curvature, length;
    // Filled by layOutCentreLine: where the piece starts, and a circle
    // around the piece for skipping it when it is surely not the nearest.
    double startS = 0, startY = 0, startZ = 0, startHeading = 0;
    double boundY = 0, boundZ = 0, boundRadius = 0;
    double endY = 0, endZ = 0;
    // Arcs: the centre, the radius and the sense of the turn.
    double centreY = 0, centreZ = 0, radius = 0, turnSign = 0;
};

// From behind the viewer: a straight run, the dip, a run down, the climb
// and a long straight rise.
Piece gCentreLine[] = {
    {0.0, 3.0}, {-0.8, 0.9}, {0.0, 1.6}, {0.5, 3.0}, {0.0, 40.0},
};
constexpr double kRunBehindViewer = 2.0;  // of the first run
constexpr double kViewerY = 0.2;          // above its axis
constexpr double kFocalPixels = 470.0;
// The depth steps follow the logarithm of the depth beyond the nearest wall
// in units of this length, so that they thin out with distance.
constexpr double kDepthEasing = 0.6;

// A point of the centre line, and its distance from a given point.
struct Nearest {
    double distance;  // in the plane x = 0
    double s, heading, y, z;
};

Nearest pointOn(const Piece& p, double along) {
    Nearest n;
    n.s = p.startS + along;
    n.heading = p.startHeading + p.curvature * along;
    if (p.curvature == 0.0) {
        n.y = p.startY + along * std::sin(p.startHeading);
        n.z = p.startZ + along * std::cos(p.startHeading);
    } else {
        n.y = p.startY + (std::cos(p.startHeading) - std::cos(n.heading)) / p.curvature;
        n.z = p.startZ + (std::sin(n.heading) - std::sin(p.startHeading)) / p.curvature;
    }
    return n;
}

void layOutCentreLine() {
    Nearest start{0.0, -kRunBehindViewer, 0.0, 0.0, -kRunBehindViewer};
    for (Piece& p : gCentreLine) {
        p.startS = start.s;
        p.startY = start.y;
        p.startZ = start.z;
        p.startHeading = start.heading;
        // Every point of the piece lies within half its length of its middle.
        const Nearest middle = pointOn(p, 0.5 * p.length);
        p.boundY = middle.y;
        p.boundZ = middle.z;
        p.boundRadius = 0.5 * p.length;
        start = pointOn(p, p.length);
        p.endY = start.y;
        p.endZ = start.z;
        if (p.curvature != 0.0) {
            // The arc's centre lies 1/curvature along the upward normal.
            p.centreY = p.startY + std::cos(p.startHeading) / p.curvature;
            p.centreZ = p.startZ - std::sin(p.startHeading) / p.curvature;
            p.radius = 1.0 / std::fabs(p.curvature);
            p.turnSign = p.curvature > 0.0 ? -1.0 : 1.0;  // climbing arcs turn clockwise in (y, z)
        }
    }
}

// The point of a piece nearest to (y, z).
Nearest nearestOn(const Piece& p, double y, double z) {
    double along;
    if (p.curvature == 0.0) {
        along = (y - p.startY) * std::sin(p.startHeading) + (z - p.startZ) * std::cos(p.startHeading);
    } else {
        const double wy = y - p.centreY, wz = z - p.centreZ;
        const double heading = p.curvature > 0.0 ? std::atan2(wz, -wy) : std::atan2(-wz, wy);
        // The turn from the piece's middle, taken into (-pi, pi].
        const double middle = p.startHeading + 0.5 * p.curvature * p.length;
        double turn = std::remainder(heading - middle, 2.0 * kPi);
        along = (turn + middle - p.startHeading) / p.curvature;
    }
    Nearest n = pointOn(p, std::clamp(along, 0.0, p.length));
    n.distance = std::hypot(y - n.y, z - n.z);
    return n;
}

// The distance from (y, z) to a piece, without finding the nearest point's
// depth: the inner loop of the ray caster. Arcs turn by less than half a turn.
double distanceToPiece(const Piece& p, double y, double z) {
    const double toEnd = std::hypot(y - p.endY, z - p.endZ);
    const double fromStartY = y - p.startY, fromStartZ = z - p.startZ;
    if (p.curvature == 0.0) {
        const double along = fromStartY * std::sin(p.startHeading) + fromStartZ * std::cos(p.startHeading);
        if (along <= 0.0)
            return std::hypot(fromStartY, fromStartZ);
        if (along >= p.length)
            return toEnd;
        return std::fabs(fromStartY * std::cos(p.startHeading) - fromStartZ * std::sin(p.startHeading));
    }
    // Within the arc's sector the nearest point is on the ray from the centre.
    const double wy = y - p.centreY, wz = z - p.centreZ;
    const double afterStart = p.turnSign * ((p.startY - p.centreY) * wz - (p.startZ - p.centreZ) * wy);
    const double beforeEnd = p.turnSign * (wy * (p.endZ - p.centreZ) - wz * (p.endY - p.centreY));
    if (afterStart <= 0.0 || beforeEnd <= 0.0)
        return std::min(std::hypot(fromStartY, fromStartZ), toEnd);
    return std::fabs(std::hypot(wy, wz) - p.radius);
}

const Piece* nearestPiece(double y, double z, double* distance) {
    const Piece* best = nullptr;
    double bestDistance = INFINITY;
    for (const Piece& p : gCentreLine) {
        if (std::hypot(y - p.boundY, z - p.boundZ) - p.boundRadius >= bestDistance)
            continue;
        const double d = distanceToPiece(p, y, z);
        if (d < bestDistance)
            best = &p, bestDistance = d;
    }
    *distance = bestDistance;
    return best;
}

// Where a ray from the viewer leaves the tube: the depth along the centre
// line and the angle around it, counter-clockwise from the viewer's right.
struct WallHit {
    double s, angle;
};

WallHit castRay(double dx, double dy, double dz) {
    const double norm = std::sqrt(dx * dx + dy * dy + dz * dz);
    dx /= norm, dy /= norm, dz /= norm;
    // The gap to the wall along the ray: 1 minus the distance to the centre line.
    auto gapAt = [&](double t) {
        const double x = t * dx;
        double distance;
        nearestPiece(kViewerY + t * dy, t * dz, &distance);
        return 1.0 - std::sqrt(x * x + distance * distance);
    };
    // The wall is at least the gap away, since the distance to the line grows
    // by at most the step. A ray that grazes the inner wall of a bend would
    // creep along it, and one that meets the wall at a shallow angle would
    // close in slowly, so steps are never shorter than kMinStep; a step that
    // lands outside the tube is halved back to the wall. Stepping over a
    // graze that short moves an edge by a small fraction of a pixel.
    constexpr double kMinStep = 0.02;
    double t = 0.0, gap = gapAt(t);
    while (gap > 1e-9) {
        const double next = t + std::max(gap, kMinStep);
        const double nextGap = gapAt(next);
        if (nextGap >= 0.0) {
            t = next, gap = nextGap;
            continue;
        }
        double outside = next;
        for (int i = 0; i < 32; ++i) {
            const double middle = 0.5 * (t + outside);
            (gapAt(middle) >= 0.0 ? t : outside) = middle;
        }
        break;
    }
    const double x = t * dx, y = kViewerY + t * dy, z = t * dz;
    double distance;
    const Nearest n = nearestOn(*nearestPiece(y, z, &distance), y, z);
    const double up = (y - n.y) * std::cos(n.heading) - (z - n.z) * std::sin(n.heading);
    double angle = std::atan2(up, x);
    if (angle < 0.0)
        angle += 2.0 * kPi;
    return {n.s, angle};
}

// The view: columns from the middle, rows from row 384, tilted up by pitch.
WallHit castPixel(double column, double row, double pitch) {
    const double x = column - kTunnelMirrorColumn, y = 384.0 - row, f = kFocalPixels;
    const double c = std::cos(pitch), s = std::sin(pitch);
    return castRay(x, y * c + f * s, f * c - y * s);
}

bool seesCeiling(double row, double pitch) {
    return castPixel(kTunnelMirrorColumn, row, pitch).angle < kPi;
}

// The pitch that puts the edge of the climb's ceiling, where the middle
// column turns from ceiling to floor, half-way between the last row above
// the far end and the first row below it.
double pitchForFarEnd() {
    // At pitch 0 the edge lies at some row; tilting moves it by the angle.
    double low = 0.0, high = 767.0;
    for (int i = 0; i < 40; ++i) {
        const double middle = 0.5 * (low + high);
        (seesCeiling(middle, 0.0) ? low : high) = middle;
    }
    const double edgeElevation = std::atan((384.0 - low) / kFocalPixels);
    return edgeElevation - std::atan((384.0 - (kTunnelFirstRowBelowFarEnd - 0.5)) / kFocalPixels);
}

// Quantises an angle to the table's steps. The small bias puts straight up
// at step 154 and straight down at 461.
int32_t angleStep(double angle) {
    const int32_t step = int32_t(std::floor(angle * (kTunnelTurnSteps / (2.0 * kPi)) + 0.4));
    return step % kTunnelTurnSteps;
}

bool checkTable(const std::vector<TunnelCoord>& table) {
    std::vector<bool> seen(kTunnelTurnSteps, false);
    for (const TunnelCoord& cell : table)
        seen[size_t(cell.u)] = true;
    if (std::find(seen.begin(), seen.end(), false) != seen.end()) {
        std::fprintf(stderr, "tunnel table: some angle step is never seen\n");
        return false;
    }
    for (int r = 0; r < kTunnelRows; ++r) {
        const int32_t expected = r < kTunnelFirstRowBelowFarEnd ? kTunnelUpU : kTunnelDownU;
        if (table[size_t(r) * kTunnelColumns + kTunnelMirrorColumn].u != expected) {
            std::fprintf(stderr, "tunnel table: middle column row %d sees the wrong wall\n", r);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    layOutCentreLine();
    const double pitch = pitchForFarEnd();

    // The left half and the middle column; the right half is their mirror.
    constexpr int kHalf = kTunnelMirrorColumn + 1;
    std::vector<WallHit> hits(size_t(kTunnelRows) * kHalf);
    parallelFor(kTunnelRows, 1, [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r)
            for (int c = 0; c < kHalf; ++c)
                hits[size_t(r) * kHalf + size_t(c)] = castPixel(c, double(r), pitch);
    });

    // Depth runs from the farthest wall seen to the nearest, eased so that
    // the far end is not crowded into a few pixels.
    double nearS = hits[0].s, farS = hits[0].s;
    for (const WallHit& h : hits) {
        nearS = std::min(nearS, h.s);
        farS = std::max(farS, h.s);
    }
    auto depthStep = [&](double s) {
        const double eased = std::log1p((s - nearS) / kDepthEasing) / std::log1p((farS - nearS) / kDepthEasing);
        return int32_t(std::lround(kTunnelNearestV - eased * (kTunnelNearestV - kTunnelFarthestV)));
    };

    std::vector<TunnelCoord> table(size_t(kTunnelRows) * kTunnelColumns);
    for (int r = 0; r < kTunnelRows; ++r) {
        for (int c = 0; c < kHalf; ++c) {
            const WallHit& h = hits[size_t(r) * kHalf + size_t(c)];
            const int32_t v = depthStep(h.s);
            table[size_t(r) * kTunnelColumns + size_t(c)] = {angleStep(h.angle), v};
            if (c > 0 && c < kTunnelMirrorColumn) {
                // The angle reflected about the vertical.
                const double mirrored = h.angle <= kPi ? kPi - h.angle : 3.0 * kPi - h.angle;
                table[size_t(r) * kTunnelColumns + size_t(kTunnelColumns - c)] = {angleStep(mirrored), v};
            }
        }
    }
    if (!checkTable(table))
        return 1;

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(table.data(), sizeof(TunnelCoord), table.size(), out) == table.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
