#pragma once
// DataMigrationTask: moves every data file of one local data folder into the
// other, changing its form on the way (a subclass says how each side is
// opened). Each file is copied to a temporary file, renamed into place under
// its own name and only then is its source removed, so the destination
// never holds a partly written file under a final name; an interruption may
// leave a file in both folders, and a later run then warns and keeps both.
//
// A source goes only when its copy was verified. The copy must have taken
// every byte (a failed write or read, as on a full disk, deletes it and
// keeps the source). Then the migrated copy's plain content is hashed
// through the new form and compared with the data hash of the source's info
// record, or, when there is no record or it holds no hash, with the hash of
// the source read through its old form: a copy made with the wrong key (key
// list regenerated since the file was written) or cut short is deleted and
// the source kept. The info record then follows its file.
//
// A task is copied into a work item and run once on one worker-pool thread;
// it takes no lock of its own. Subfolders (the info records' "Info") are
// not data files and are left alone.

#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/OutputStream.h"

#include <boost/filesystem/path.hpp>

#include <string>

class DataMigrationTask {
public:
    DataMigrationTask(boost::filesystem::path sourceFolder, boost::filesystem::path destinationFolder);
    virtual ~DataMigrationTask();

    // Runs the whole migration. Errors other than those of opening a file,
    // renaming it or a hash mismatch end it (the work queue logs them);
    // files already moved stay moved.
    void operator()() const;

    const boost::filesystem::path& getSourceFolder() const { return sourceFolder_; }
    const boost::filesystem::path& getDestinationFolder() const { return destinationFolder_; }

protected:
    DataMigrationTask(const DataMigrationTask&) = default;
    DataMigrationTask& operator=(const DataMigrationTask&) = default;

    // Empty when the file cannot be opened.
    virtual InputStreamPtr openSourceFile(const boost::filesystem::path& source) const = 0;
    // Writes the temporary path with the counter block of the final path;
    // empty when it cannot be opened.
    virtual OutputStreamPtr openDestinationFile(const boost::filesystem::path& temporary,
                                                const boost::filesystem::path& destination) const = 0;
    // The plain content of a file moved into place; throws when it cannot
    // be opened.
    virtual InputStreamPtr openMigratedFile(const boost::filesystem::path& destination) const = 0;
    // Whether files of the destination folder are stored encrypted.
    virtual bool isDestinationEncrypted() const = 0;

private:
    void migrate(const boost::filesystem::path& source) const;
    // False, with the copy deleted and an ERROR line, when the copy's plain
    // content is not what the source's info record says it should be.
    bool verifyMigratedCopy(const boost::filesystem::path& source, const boost::filesystem::path& destination,
                            const std::string& recordedHash) const;
    // The same against the source's own plain content, for a file without a
    // recorded hash; an unreadable source counts as a mismatch.
    bool verifyMigratedCopyAgainstSource(const boost::filesystem::path& source,
                                         const boost::filesystem::path& destination) const;
    // The hash of the plain content of the copy; empty when it cannot be read.
    std::string hashOfMigratedCopy(const boost::filesystem::path& destination) const;

    boost::filesystem::path sourceFolder_;
    boost::filesystem::path destinationFolder_;
};
