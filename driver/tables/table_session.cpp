/*
 * Runs the component steps around a table transfer and traps every exception the components throw.
 * OpenLine fetches the form and opens the port, and AttachDb opens the database on that port. The
 * display calls send text only while display_ holds. Progress and FinishProgress notify the
 * settings' TableProgress listener. form_ is set only by OpenLine, so every other member needs
 * OpenLine to have succeeded first.
 */
#include "driver/tables/table_session.h"

#include <exception>

namespace zuv::driver::tables {

bool TableSession::OpenLine() {
  try {
    form_ = &ctx_.form();
  } catch (const std::exception&) {
    return false;
  }
  try {
    if (!form_->PortakDev1->PortOpen()) form_->PortakDev1->SetPortOpen(true);
  } catch (const std::exception&) {
    // DbOpen tells.
  }
  return true;
}

bool TableSession::AttachDb() {
  try {
    return form_->LedrinCtl1.DbOpen(form_->PortakDev1) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

void TableSession::OpenDisplay(const std::string& row1, const std::string& row2) {
  title_ = row1;
  try {
    display_ = form_->StovanCtl1.DisplayOpen(form_->PortakDev1) == 0;
  } catch (const std::exception&) {
    display_ = false;
  }
  Show(row1, 1);
  Show(row2, 2);
}

void TableSession::Show(const std::string& text, std::int16_t row) {
  if (!display_) return;
  try {
    // A negative answer or an exception turns the display off for the rest of the session, so
    // later texts are dropped without a call.
    if (form_->StovanCtl1.DisplayText(text, row) < 0) display_ = false;
  } catch (const std::exception&) {
    display_ = false;
  }
}

void TableSession::CloseDisplay(const std::string& row1, const std::string& row2) {
  Show(row1, 1);
  Show(row2, 2);
  try {
    form_->StovanCtl1.DisplayClose();
  } catch (const std::exception&) {
  }
  // display_ is cleared even when DisplayClose throws, so any Show after this sends nothing.
  display_ = false;
}

void TableSession::Detach() {
  try {
    form_->LedrinCtl1.DbClose();
  } catch (const std::exception&) {
  }
}

void TableSession::Progress(long records) {
  // Only every hundredth record is reported (100, 200, …), and an unset listener is skipped.
  if (records % 100 != 0 || !ctx_.settings.TableProgress) return;
  try {
    ctx_.settings.TableProgress(title_, records, false);
  } catch (const std::exception&) {
  }
}

void TableSession::FinishProgress(long records) {
  // Like Progress, nothing is reported below 100 records, so a listener that never heard a count
  // hears no finish either.
  if (records < 100 || !ctx_.settings.TableProgress) return;
  try {
    ctx_.settings.TableProgress(title_, records, true);
  } catch (const std::exception&) {
  }
}

std::string Counter(long n, int digits) {
  std::string s = std::to_string(n < 0 ? -n : n);
  // Zeros go after the sign: Counter(-20, 4) gives "-0020", and a number longer than digits is
  // kept whole.
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  return n < 0 ? "-" + s : s;
}

}  // namespace zuv::driver::tables
