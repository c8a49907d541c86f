#pragma once
// File access relative to the application's roots (TargetDirectory). Package files are read
// through the package reader, with a second try in the base package of a split installation;
// the package is never written. A full disk or a file in use makes a read, write, move or
// directory creation have no effect (the result says so); other I/O failures are thrown as
// std::system_error. Writes replace a file as a whole: an interrupted write leaves the old one.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "framework/config/TargetDirectory.h"

namespace tessary {

class FileUtility {
  public:
    // The root of a target directory ("" for Global). Throws std::out_of_range
    // ("targetDirectory") for a value outside the enumeration.
    [[nodiscard]] static std::string GetRootPath(TargetDirectory targetDirectory);
    // The root joined with the path ("/"); a Global path unchanged.
    [[nodiscard]] static std::string GetGlobalPathToFile(std::string_view relativeFilePath,
                                                         TargetDirectory targetDirectory);

    [[nodiscard]] static bool FileExists(std::string_view relativePath,
                                         TargetDirectory targetDirectory);
    [[nodiscard]] static bool DirectoryExists(std::string_view relativeDirectory,
                                              TargetDirectory targetDirectory);

    // Nothing when the file does not exist (or cannot be read for a full disk or use).
    [[nodiscard]] static std::optional<std::string> ReadTextFile(std::string_view relativePath,
                                                                 TargetDirectory targetDirectory);
    [[nodiscard]] static std::optional<std::vector<std::uint8_t>> ReadBinaryFile(
        std::string_view relativePath, TargetDirectory targetDirectory);

    // Creates missing parent directories first. False when nothing was written.
    static bool WriteTextFile(std::string_view relativePath, std::string_view data,
                              TargetDirectory targetDirectory);
    static bool WriteBinaryFile(std::string_view relativePath, std::span<const std::uint8_t> data,
                                TargetDirectory targetDirectory);
    // Nothing when the source does not exist; an error line when the destination does. False
    // when the file was not moved.
    static bool MoveFile(std::string_view oldRelativePath, std::string_view newRelativePath,
                         TargetDirectory targetDirectory);
    // False when there was no file. I/O failures are thrown.
    static bool DeleteFile(std::string_view relativePath, TargetDirectory targetDirectory);
    static bool CreateDirectory(std::string_view relativePath, TargetDirectory targetDirectory);

    // A package path with the package file's name replaced by "base" (the base package of a
    // split installation); the path unchanged when it names no ".apk".
    [[nodiscard]] static std::string GetBasePackagePath(std::string_view path);
    // The failures that are swallowed: no space left, quota exceeded, busy, text file busy.
    [[nodiscard]] static bool IsDiskFullOrFileInUse(const std::error_code& error) noexcept;
};

}  // namespace tessary
