/*
 * Writes a byte buffer as the single "Workbook" stream of a new OLE2 compound file through libgsf.
 * Three outputs are nested: the stdio file, the compound-file writer on top of it, and the stream
 * inside that. They are closed innermost first, so each layer is finished before the one beneath
 * it. Error keeps only the first failure; later close failures still release their objects but
 * leave the message alone.
 */
#include "OleWorkbookHelper.h"

#include "GsfSupport.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace Names {

namespace {
// The library's own message for Output's last error when there is one, else Fallback.
std::string OutputError(GsfOutput *Output, const char *Fallback) {
  const GError *err = gsf_output_error(Output);
  return (err && err->message) ? std::string(err->message) : std::string(Fallback);
}
} // namespace

bool WriteOleWorkbook(const char *Path, const char *Data, std::size_t Size, std::string &Error) {
  InitGsfOnce();
  GError *err = nullptr;
  GsfOutput *sink = gsf_output_stdio_new(Path, &err);
  if (!sink) {
    Error = TakeError(err, "cannot create the file");
    return false;
  }
  bool ok = true;
  GsfOutfile *ole = gsf_outfile_msole_new(sink);
  if (!ole) {
    Error = "cannot create the compound file";
    ok = false;
  } else {
    GsfOutput *stream = gsf_outfile_new_child(ole, "Workbook", FALSE);
    if (!stream) {
      Error = "cannot create the workbook stream";
      ok = false;
    } else {
      if (!gsf_output_write(stream, Size, reinterpret_cast<const guint8 *>(Data))) {
        Error = OutputError(stream, "cannot write the workbook stream");
        ok = false;
      }
      if (!gsf_output_close(stream) && ok) {
        Error = OutputError(stream, "cannot close the workbook stream");
        ok = false;
      }
      g_object_unref(stream);
    }
    if (!gsf_output_close(GSF_OUTPUT(ole)) && ok) {
      Error = OutputError(GSF_OUTPUT(ole), "cannot finish the compound file");
      ok = false;
    }
    g_object_unref(ole);
  }
  // When the sink is already closed, no second close is tried.
  if (!gsf_output_is_closed(sink) && !gsf_output_close(sink) && ok) {
    Error = OutputError(sink, "cannot close the file");
    ok = false;
  }
  g_object_unref(sink);
  return ok;
}

} // namespace Names
