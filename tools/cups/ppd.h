// The PPD of a zephra queue, generated from what the driver says of itself
// (the card forms and their page sizes in dots, its resolution, whether the
// printer has a duplex unit and a magnetic encoder, the colour curves of
// its data file) and the option table. Nothing in it is written by hand,
// so a driver change reaches the queue when it is added again.
#pragma once

#include "tools/cups/option_table.h"

#include <string>
#include <vector>

namespace zephra::cups {

struct CardForm {
    int FormId = 0;      // dmPaperSize
    std::string Name;    // as the driver names it ("CR-80 Edge to Edge")
    long WidthDots = 0;  // portrait: the short edge
    long HeightDots = 0; // the long edge
};

struct PpdDescription {
    std::string Printer; // the zephra printer (and CUPS queue) name
    std::string Root;    // the installation root the filter reads
    std::string Filter = "rastertozephra";
    std::vector<CardForm> Forms;
    size_t DefaultForm = 0; // index into Forms
    int Resolution = 300;   // dots per inch, both ways
    bool Duplex = false;    // the printer has a duplex unit
    bool Encoder = false;   // the printer has a magnetic encoder
    std::string DefaultDuplex = "None";
    std::vector<std::string> CurveNames;
};

// The size in points a page of this many dots has at the resolution, as
// the PPD writes it: rounded up to the hundredth, so that CUPS's rasterisers
// (which cut the fraction off) make exactly this many dots.
double PageSizePoints(long dots, int resolution);
// The page size keyword of a form: its size in millimetres, the way
// Adobe's PPD format names sizes ("54.36x86.02mm.Fullbleed").
std::string PageSizeKeyword(const CardForm& form, int resolution);

// False and a message when a text the PPD must quote cannot be quoted.
bool CheckPpdText(const std::string& what, const std::string& text, std::string* error);

std::string WritePpd(const PpdDescription& d);

} // namespace zephra::cups
