// Working files that earlier runs left outside the containers: camera
// captures, pictures and backups written straight into the temporary folder,
// copies handed out for sharing, cleaned copies for saving and the pickers'
// leftovers. They are shredded once per start, beside the first listening
// pass; nothing waits for the sweep.
#pragma once

#include <functional>
#include <string>

#include <QCoroTask>

namespace zenfa {

struct SweepPlaces {
    std::string support;  // the application support folder
    std::string temp;     // the temporary folder
    // The sharing facility's own copy folder in the temporary folder ("" when
    // this computer has none).
    std::string shareFacility;
    // The image picker's leftovers, then the file picker's copies.
    std::function<QCoro::Task<void>()> sweepPickers;
};

// Whether a file directly in the temporary folder, by its name (compared in
// lower case), is a leftover: a picture or video not named "zenfa-...", or a
// backup written for a save.
bool tempLeftover(const std::string& name);

// The whole sweep; the first failure ends it and is noted.
QCoro::Task<void> sweepCaptures(SweepPlaces places);
// Sweeps under way (main thread), so that an ending run can let them finish.
int sweepsRunning();
// The share copies: "share", the facility's folder, then "share_q"; young
// files are kept.
QCoro::Task<void> sweepShareCopies(std::string temp, std::string shareFacility);

}  // namespace zenfa
