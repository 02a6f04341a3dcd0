// The report's folder: its pages are written with a manifest that lists them, never through a
// symbolic link, and only the pages the manifest lists are ever replaced or removed.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace labdesk::course {

// The page every report writes, which holds the manifest: a comment at its top that lists the
// report's pages, one name a line. In a page of its own the manifest keeps the folder to the
// pages a browser opens.
inline constexpr const char* kReportIndex = "index.html";

class ReportFolder {
 public:
  // Opens the folder, making it (and the folders above it) when missing. A folder that is itself
  // a symbolic link is refused: the report would land wherever the link points. Nothing, with
  // the reason in `why`, when it cannot be opened.
  static std::optional<ReportFolder> open(const std::string& path, std::string& why);

  ~ReportFolder();
  ReportFolder(ReportFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ReportFolder& operator=(ReportFolder&&) = delete;
  ReportFolder(const ReportFolder&) = delete;
  ReportFolder& operator=(const ReportFolder&) = delete;

  // Writes the pages (name to bytes, kReportIndex among them) with the manifest, and removes the
  // earlier report's pages that are not among them. A name the manifest does not list and that is
  // taken in the folder is refused before anything is written. Each page is written to a new file
  // and renamed over its name, which replaces a link there instead of writing through it. Returns
  // the number of pages removed, or nothing with the reason in `why`.
  std::optional<std::size_t> writePages(const std::map<std::string, std::string>& pages,
                                        std::string& why);
  // The same with each page made as it is written: `page` hands the bytes of each name of `names`
  // other than kReportIndex to `write` piece by piece, so that a report holds a piece at a time,
  // however large a page grows.
  using PageWriter = std::function<void(std::string_view bytes)>;
  std::optional<std::size_t> writePages(
      const std::set<std::string>& names, const std::string& index,
      const std::function<void(const std::string& name, const PageWriter& write)>& page,
      std::string& why);

 private:
  explicit ReportFolder(int fd) : fd_(fd) {}

  // The pages the earlier report's manifest lists; none when there is no index of a report.
  std::set<std::string> readManifest() const;
  // Writes the bytes to a new file of the folder and renames it to `name`, over what is there
  // when `replace` is set; otherwise a taken name is refused.
  bool replaceFile(const std::string& name, std::string_view bytes, bool replace,
                   std::string& why) const;
  // The same with the bytes handed over piece by piece by `make`.
  bool replaceFile(const std::string& name,
                   const std::function<void(const PageWriter& write)>& make, bool replace,
                   std::string& why) const;

  int fd_;
};

}  // namespace labdesk::course
