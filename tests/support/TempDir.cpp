/*
 * Creates a unique directory with mkdtemp under the system's temporary directory and removes it
 * recursively on destruction. Also provides whole-file read and write helpers that throw
 * std::runtime_error on failure.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace Mossgrid::Test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mossgrid-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern holds the created path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void TempDir::writeFile(const std::filesystem::path& file, const std::string& content) {
    // Missing parent directories are created first. The stream state checked after writing covers
    // both a failed open and a failed write.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

} // namespace Mossgrid::Test
