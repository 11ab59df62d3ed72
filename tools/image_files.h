// Image files a Lottie document names next to itself. The module reads no
// files, so the command reads them and hands the module a document that
// carries them as data URIs.
#pragma once

#include <string>
#include <vector>

namespace brixtool {

struct ImageFileReport {
    std::vector<std::string> embedded; // files read into the document
    std::vector<std::string> missing;  // named but not found or unreadable
    std::vector<std::string> refused;  // paths leaving the document's folder
};

// Replaces, in the JSON document held in bytes, every image asset that names
// a file ("u" a folder relative to the document, "p" a file name) by the
// file's contents as a data URI. Paths that are absolute or climb out of the
// document's folder are refused, not read. Documents read from standard
// input, archives and anything that is not JSON are left as they are.
ImageFileReport embedImageFiles(const std::string& documentPath, std::vector<unsigned char>* bytes);

// One line per missing or refused image, for warnings.
std::vector<std::string> imageWarnings(const std::string& documentPath, const ImageFileReport& report);

} // namespace brixtool
