/*
 * Prints each benchmark result as it comes in and keeps it for a closing Markdown table.
 * ReportFigure and ReportMissing append to two lists shared by the whole program, without a lock,
 * so they belong on one thread; PrintFigureTable reads both and leaves them as they are.
 */
#include "figures.h"

#include <cstdio>
#include <vector>

namespace {

std::vector<Figure> reported;
std::vector<std::string> missing;

// A floor of 0, as for lost reports, has no ratio and shows "-"; 7.5 against a floor of 5 shows
// "1.50".
std::string RatioText(const Figure& figure) {
    char text[32];
    if (figure.floor > 0.0) {
        std::snprintf(text, sizeof text, "%.2f", figure.measured / figure.floor);
    } else {
        std::snprintf(text, sizeof text, "-");
    }
    return text;
}

// Reaching the goal exactly counts as met, which lets a count with goal 0 pass at 0.
const char* Verdict(const Figure& figure) { return figure.measured <= figure.goal ? "met" : "NOT MET"; }

}  // namespace

void ReportFigure(const Figure& figure) {
    reported.push_back(figure);
    std::printf("%-64s %9.2f / floor %8.2f / ratio %6s %-12s (goal <= %.2f: %s)\n", figure.name.c_str(),
                figure.measured, figure.floor, RatioText(figure).c_str(), figure.unit.c_str(), figure.goal,
                Verdict(figure));
    // Shows the line at once even when the output goes to a pipe or a file.
    std::fflush(stdout);
}

void ReportMissing(const std::string& name, const std::string& why) {
    missing.push_back(name + ": " + why);
    std::printf("%-64s not measured: %s\n", name.c_str(), why.c_str());
    std::fflush(stdout);
}

void PrintFigureTable() {
    std::printf("\n| figure | measured | floor | ratio | goal | |\n|---|---|---|---|---|---|\n");
    for (const Figure& figure : reported) {
        std::printf("| %s | %.2f %s | %.2f | %s | <= %.2f | %s |\n", figure.name.c_str(), figure.measured,
                    figure.unit.c_str(), figure.floor, RatioText(figure).c_str(), figure.goal, Verdict(figure));
    }
    // Missing figures follow the measured ones, with name and reason together in the first column.
    for (const std::string& line : missing) {
        std::printf("| %s | | | | | |\n", line.c_str());
    }
}
