#pragma once

// The benchmark's figures: each one measured, held against its physical
// floor and its goal, printed as it is measured and again in a table.

#include <string>

struct Figure {
    std::string name;
    std::string unit;
    double measured;
    // What the wire (or the device) takes at the least; 0 when the figure
    // is a count that should be 0.
    double floor;
    // The figure meets its goal when measured is at most this.
    double goal;
};

// Prints "name  measured / floor / ratio  goal" and keeps the figure for the
// table.
void ReportFigure(const Figure& figure);
// A figure that could not be measured, and why.
void ReportMissing(const std::string& name, const std::string& why);
void PrintFigureTable();
