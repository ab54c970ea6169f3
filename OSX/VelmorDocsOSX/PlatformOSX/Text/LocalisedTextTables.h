#pragma once
// LocalisedTextTables: the strings tables of one run, read from the resource
// folder's "Strings/<language>.json" files (one JSON object of key to text
// each) for the user's language, its language without the region, and
// English, in that order. A key is looked up in each table in turn and
// comes back unchanged when none has it. Read once; const afterwards, so
// any thread may look up.
//
// The language comes from the first of LANGUAGE (its first entry), LC_ALL,
// LC_MESSAGES and LANG that is set and not empty; "fr_CA.UTF-8" tries
// "fr_CA", then "fr". A name that is not a plain language code (such as
// "C", or anything with a path in it) is ignored, so the environment
// cannot make the lookup read another file.

#include <boost/filesystem/path.hpp>

#include <map>
#include <string>
#include <vector>

class LocalisedTextTables {
public:
    // The languages to try for a locale name, most specific first, English
    // last: "fr_CA.UTF-8" gives fr_CA, fr, en.
    static std::vector<std::string> languagesFor(const std::string& localeName);
    // languagesFor the locale the environment names.
    static std::vector<std::string> languagesFromEnvironment();

    // The tables of the languages that have a readable file; a file that is
    // not a JSON object is logged and skipped, a text that is not a string
    // is skipped.
    static LocalisedTextTables load(const boost::filesystem::path& resourceFolder,
                                    const std::vector<std::string>& languages);

    std::string lookup(const std::string& key) const;

private:
    std::vector<std::map<std::string, std::string>> tables_;
};
