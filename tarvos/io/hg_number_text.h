#pragma once
// Numbers in model files: read as the C library's strtod reads them in the "C"
// locale, written in the shortest form that reads back to the same double.
#include <string>

// strtod in the "C" locale, whatever the process locale is.
double hgStrtod(const char* text, char** end);
// Shortest round-trip text: "0.1", "1e+30", "inf", "-inf", "nan".
std::string hgDoubleText(double value);
// As hgDoubleText with an explicit sign: "+2", "-0.5", "+inf".
std::string hgSignedDoubleText(double value);
// As hgDoubleText in as few characters as possible, for fixed-width fields:
// no zero before the decimal point and no plus sign or leading zero in the
// exponent (".25", "-.5", "1e30", "1e-7").
std::string hgCompactDoubleText(double value);
