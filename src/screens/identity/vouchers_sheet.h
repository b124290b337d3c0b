// Who among the user's contacts vouched for someone: a sheet with one row per
// voucher (face, name, a check when the voucher is verified, the note and
// when the vouch came).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QCoroTask>
#include <QWidget>

#include "app/db/rows/row_value.h"

namespace zenfa {

// A vouch time: the clock time within a day, a weekday within a week, else the date.
std::string vouchTimeText(std::int64_t atMs, std::int64_t nowMs);

class VouchersSheet : public QWidget {
public:
    VouchersSheet(RowList vouches, std::int64_t nowMs, QWidget* parent = nullptr);
    int rows() const { return int(vouches_.size()); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RowList vouches_;
};

// Reads the vouches for the peer and opens the sheet when there are any;
// answers whether it opened. By default the current session's vouches.
using VouchesOf = std::function<QCoro::Task<RowList>(std::string peer)>;
QCoro::Task<bool> showVouchersSheet(QWidget* context, std::string peer, VouchesOf vouches = {});

}  // namespace zenfa
