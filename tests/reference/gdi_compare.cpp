// Holds our layer's output of gdi_cases against the reference GDI's and prints every case that
// differs: the results that differ, how many pixels, their bounding box and a map of the
// difference. Fails on any difference that the known-differences list does not give a reason for.
//   gdi_compare OURS REFERENCE KNOWN-DIFFERENCES
//   gdi_compare --show OUTPUT NAME   one case's results and pixels, a letter per colour
#include <fnmatch.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBackground = 0x00203040;  // as gdi_cases fills every surface

// One case as read from an output file. The pixels are stored row by row, so x, y is at index y *
// w + x, and describe and show both index them that way.
struct Output {
    int w = 0, h = 0;
    // A list and not a map, so comparing two of these also compares the order of the results: the
    // same keys and values in another order count as a difference.
    std::vector<std::pair<std::string, long long>> results;
    std::vector<uint32_t> pixels;
};

// Fills cases for lookup by name and order with the names as they come in the file, since the map
// would sort them. Stops at the first malformed line with its path and line number, and both
// callers turn false into exit code 2.
bool read_outputs(const char* path, std::map<std::string, Output>& cases, std::vector<std::string>& order) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "gdi_compare: cannot read " << path << "\n";
        return false;
    }
    std::string line, name;
    // Gathers the lines of the case being read and enters the map only at its end line.
    Output cur;
    int line_no = 0;
    auto bad = [&](const char* what) {
        std::cerr << path << ":" << line_no << ": " << what << "\n";
        return false;
    };
    while (std::getline(in, line)) {
        ++line_no;
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "case") {
            cur = Output{};
            // The area may be at most 4194304 pixels, so 2048 by 2048 still passes.
            if (!(ls >> name >> cur.w >> cur.h) || cur.w <= 0 || cur.h <= 0 || cur.w * cur.h > (1 << 22))
                return bad("bad case line");
        } else if (tag == "res") {
            std::string key;
            long long v = 0;
            if (!(ls >> key >> v)) return bad("bad result line");
            cur.results.emplace_back(key, v);
        } else if (tag == "px") {
            std::string tok;
            while (ls >> tok) {
                const size_t star = tok.find('*');
                if (star == std::string::npos) return bad("bad pixel run");
                // A run is a hex colour, a star and a decimal count: 203040*6 is six pixels of
                // 0x203040.
                const uint32_t v = uint32_t(std::stoul(tok.substr(0, star), nullptr, 16));
                const long n = std::stol(tok.substr(star + 1));
                // Checked before the insert, so a huge count is refused without allocating for it.
                // On a 4 by 2 surface, a run of 3 after a run of 6 would make 9 of 8 pixels and is
                // an error.
                if (n <= 0 || long(cur.pixels.size()) + n > long(cur.w) * cur.h)
                    return bad("pixel runs overflow");
                cur.pixels.insert(cur.pixels.end(), size_t(n), v);
            }
            // Checked at the end of each px line, so the runs of a surface cannot be split over
            // several lines.
            if (long(cur.pixels.size()) != long(cur.w) * cur.h) return bad("pixel runs short");
        } else if (tag == "end") {
            // Without this a repeated name would replace the earlier case and stand twice in
            // order.
            if (cases.count(name)) return bad("case twice");
            order.push_back(name);
            cases[name] = std::move(cur);
        } else if (!tag.empty()) {
            return bad("unknown line");
        }
    }
    return true;
}

struct Known {
    std::string pattern;  // a shell pattern over case names: *, ? and [...]
    std::string reason;
    bool used = false;

    // The pattern has to match the whole name. With no flags set, * and ? also match a slash.
    bool matches(const std::string& name) const { return fnmatch(pattern.c_str(), name.c_str(), 0) == 0; }
};

bool read_known(const char* path, std::vector<Known>& known) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "gdi_compare: cannot read " << path << "\n";
        return false;
    }
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        // A # starts a comment only in the first column.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        Known k;
        ls >> k.pattern;
        // The pattern ends at the first blank and the rest of the line is the reason, blanks
        // included. A pattern alone leaves the reason empty and fails the whole list.
        std::getline(ls >> std::ws, k.reason);
        if (k.reason.empty()) {
            std::cerr << path << ":" << line_no << ": a known difference needs its reason\n";
            return false;
        }
        known.push_back(std::move(k));
    }
    return true;
}

// Prints what differs between the two outputs of one case; false when nothing does.
bool describe(const std::string& name, const Output& ours, const Output& ref, std::ostream& os) {
    // Collected apart from os, so that the name is printed only once something is known to differ.
    std::ostringstream d;
    if (ours.results != ref.results) {
        d << "  results: ours";
        for (const auto& [k, v] : ours.results) d << " " << k << "=" << v;
        d << "\n           reference";
        for (const auto& [k, v] : ref.results) d << " " << k << "=" << v;
        d << "\n";
    }
    // The loops below use our width to index both surfaces, so they may run only when the sizes
    // agree.
    if (ours.w != ref.w || ours.h != ref.h) {
        d << "  surface sizes differ\n";
    } else {
        // The box starts inside out, so the first differing pixel sets all four sides.
        int count = 0, x0 = ours.w, y0 = ours.h, x1 = -1, y1 = -1, ours_only = 0, ref_only = 0;
        for (int y = 0; y < ours.h; ++y)
            for (int x = 0; x < ours.w; ++x) {
                const uint32_t a = ours.pixels[size_t(y) * ours.w + x],
                               b = ref.pixels[size_t(y) * ours.w + x];
                if (a == b) continue;
                ++count;
                // The two differ here, so at most one is the background. Pixels drawn by both in
                // different colours are in count but in neither of these, so the two need not add
                // up to it.
                ours_only += b == kBackground;
                ref_only += a == kBackground;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        if (count) {
            d << "  " << count << " pixels differ (" << ours_only << " drawn by us only, " << ref_only
              << " by the reference only) in x " << x0 << ".." << x1 << ", y " << y0 << ".." << y1 << "\n";
            // The difference's shape: '+' drawn by us only, '-' by the reference only, '*' drawn
            // by both in other colours, 'o' the same drawn pixel, '.' untouched on both.
            const int mx0 = std::max(0, x0 - 1), my0 = std::max(0, y0 - 1);
            // The map has a margin of one pixel where the surface allows it and stops at 80
            // columns and 40 rows. With x0 = 10 and x1 = 200 on a surface 300 wide, it shows
            // columns 9 to 88.
            const int mx1 = std::min({ours.w - 1, x1 + 1, mx0 + 79}),
                      my1 = std::min({ours.h - 1, y1 + 1, my0 + 39});
            for (int y = my0; y <= my1; ++y) {
                d << "    ";
                for (int x = mx0; x <= mx1; ++x) {
                    const uint32_t a = ours.pixels[size_t(y) * ours.w + x],
                                   b = ref.pixels[size_t(y) * ours.w + x];
                    d << (a == b             ? (a == kBackground ? '.' : 'o')
                          : b == kBackground ? '+'
                          : a == kBackground ? '-'
                                             : '*');
                }
                d << "\n";
            }
        }
    }
    if (d.str().empty()) return false;
    os << name << "\n" << d.str();
    return true;
}

}  // namespace

// Returns the exit code: 2 when the file cannot be read, 1 when it has no such case, 0 otherwise.
int show(const char* path, const std::string& name) {
    std::map<std::string, Output> cases;
    std::vector<std::string> order;
    if (!read_outputs(path, cases, order)) return 2;
    auto it = cases.find(name);
    if (it == cases.end()) {
        std::cerr << "gdi_compare: no case " << name << " in " << path << "\n";
        return 1;
    }
    const Output& o = it->second;
    for (const auto& [k, v] : o.results) std::cout << k << "=" << v << "\n";
    std::map<uint32_t, char> letters{{kBackground, '.'}};
    for (int y = 0; y < o.h; ++y) {
        for (int x = 0; x < o.w; ++x) {
            const uint32_t v = o.pixels[size_t(y) * o.w + x];
            // The background is already in the map, so the first new colour finds a size of 1 and
            // gets 'a'. From the 26th on, the colours share 'z'.
            if (!letters.count(v)) letters[v] = char('a' + std::min<size_t>(letters.size() - 1, 25));
            std::cout << letters[v];
        }
        std::cout << "\n";
    }
    // The legend, in order of colour value; the background is listed even if no pixel has it.
    for (const auto& [v, c] : letters) std::cout << c << " " << std::hex << v << std::dec << "\n";
    return 0;
}

int main(int argc, char** argv) {
    // Has to come first, because a comparison also has an argc of 4.
    if (argc == 4 && std::string(argv[1]) == "--show") return show(argv[2], argv[3]);
    if (argc != 4) {
        std::cerr << "usage: gdi_compare OURS REFERENCE KNOWN-DIFFERENCES | --show OUTPUT NAME\n";
        return 2;
    }
    std::map<std::string, Output> ours, ref;
    std::vector<std::string> order, ref_order;
    std::vector<Known> known;
    if (!read_outputs(argv[1], ours, order) || !read_outputs(argv[2], ref, ref_order) ||
        !read_known(argv[3], known))
        return 2;
    int same = 0, excused = 0, failed = 0;
    for (const std::string& name : order) {
        auto it = ref.find(name);
        // Counted as failed without a look at the known list, which excuses only cases present in
        // both outputs.
        if (it == ref.end()) {
            std::cout << name << "\n  missing from the reference's output\n";
            ++failed;
            continue;
        }
        std::ostringstream d;
        if (!describe(name, ours[name], it->second, d)) {
            ++same;
            continue;
        }
        // The first matching entry in the list's order takes the case, so a broad pattern placed
        // early keeps a narrower one after it from being marked as used.
        auto k = std::find_if(known.begin(), known.end(), [&](const Known& e) { return e.matches(name); });
        if (k != known.end()) {
            k->used = true;
            ++excused;
            // One line each: the name and the first thing that differs.
            std::string first, detail;
            // The text from describe starts with the name on a line of its own, so the second line
            // is the first difference found: the results if they differ, else the sizes or the
            // pixel count.
            std::istringstream lines(d.str());
            std::getline(lines, first);
            std::getline(lines, detail);
            std::cout << "known: " << first << ":" << detail << " (" << k->reason << ")\n";
        } else {
            ++failed;
            std::cout << "DIFFERS: " << d.str();
        }
    }
    // The loop above went over our names only, so this finds the cases that just the reference
    // has.
    for (const std::string& name : ref_order)
        if (!ours.count(name)) {
            std::cout << name << "\n  missing from our output\n";
            ++failed;
        }
    // Only a note: an unused entry does not change the exit code.
    for (const Known& k : known)
        if (!k.used) std::cout << "note: the known difference " << k.pattern << " no longer differs\n";
    // The total is of our cases, while failed also counts those only the reference has, so the
    // three counts can add up to more than it.
    std::cout << "gdi_compare: " << same << " of " << order.size() << " cases match the reference, "
              << excused << " differ as known, " << failed << " differ otherwise\n";
    return failed ? 1 : 0;
}
