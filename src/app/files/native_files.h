// Engine calls that read files themselves get plain files: while a sealing
// file system is in force, each input file is copied plain into a working
// folder for the call and shredded after it, whatever the call answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QCoroTask>

namespace zenfa {

// Where the plain working copies go (the system's temporary folder unless set).
std::function<std::string()>& nativeCopyFolder();

// Runs `call` with paths native code can read; its answer and errors pass on.
QCoro::Task<std::string> withNativeFiles(std::vector<std::string> paths,
                                         std::function<QCoro::Task<std::string>(std::vector<std::string>)> call);

}  // namespace zenfa
