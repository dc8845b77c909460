#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DSP {

// The polygon data of a time-frequency region: polygons made of edge loops,
// each loop an ordered list of (time, frequency) vertices. A closed outline
// repeats its first vertex at its end; nothing joins the last vertex back to
// the first. Loops are shared storage: polygons refer to them by index, the
// first loop of a polygon being its outline and the others its holes.
//
// A plain value; the indices are not checked on construction, so every reader
// treats an index outside the loop list as an empty loop.
struct PolyRegion {
    struct Vertex {
        double time = 0.0;      // a sample position
        double frequency = 0.0; // hertz

        bool operator==(const Vertex&) const = default;
    };
    using EdgeLoop = std::vector<Vertex>;

    struct Polygon {
        std::uint32_t outerLoop = 0;
        std::vector<std::uint32_t> holeLoops;

        bool operator==(const Polygon&) const = default;
    };

    // The loop at index, or null when the index is outside the loop list.
    const EdgeLoop* Loop(std::uint32_t index) const noexcept {
        return index < loops.size() ? &loops[index] : nullptr;
    }

    // True for a polygon without holes whose outline is five vertices, the
    // fifth exactly the first, with each edge parallel to the time or the
    // frequency axis within 0.00001. The outline may start with either kind of
    // edge and run either way round.
    bool IsRectangle(std::size_t polygonIndex) const noexcept;

    std::vector<Polygon> polygons;
    std::vector<EdgeLoop> loops;
};

} // namespace DSP
