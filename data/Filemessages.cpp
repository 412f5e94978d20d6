// SPDX-License-Identifier: GPL-3.0-or-later
#include "Filemessages.h"

#include "Limits.h"

namespace {

std::string QuotedPath(const std::string& path)
{
    // The path goes between double quotes as it is, with no escaping.
    return "\"" + path + "\"";
}

} // namespace

std::string LoadResultMessage(TLoadResult result, const std::string& path)
{
    // lrOk has no message, so the result is empty.
    switch (result) {
    case lrOk:
        return {};
    case lrCannotOpen:
        return "Failed to read from file " + QuotedPath(path) +
               ", check that it is not already in use and you have read permission on the file/folder.";
    case lrBadSignature:
        return "The file " + QuotedPath(path) +
               " does not contain a valid Zuraz+ data file signature, it is either corrupted or not a valid ZUD file.";
    case lrWrongVersion:
        return "The ZUD file " + QuotedPath(path) +
               " is generated with a different version of this software and the format is currently not supported.";
    case lrInvalidData:
        return "The file " + QuotedPath(path) +
               " contains invalid data, it is either corrupted or not a valid ZUD file.";
    case lrTooLarge:
        return "The file " + QuotedPath(path) + " holds more than the program takes. " + DataSetLimitText();
    }
    // Reached by a value that none of the cases names, which also gives an empty message.
    return {};
}

std::string WriteFailureMessage(const std::string& path, const std::string& reason)
{
    std::string message = "Failed to write to file " + QuotedPath(path) +
                          ", check that it is not already in use and you have write permission on the file/folder.";
    // The reason is added on its own line only when it is given.
    if (!reason.empty())
        message += "\n" + reason;
    return message;
}
