#include "framework/window_op.h"

bool operator==(const WindowOp& a, const WindowOp& b)
{
    return a.kind == b.kind && a.nID == b.nID && a.nFirst == b.nFirst && a.nSecond == b.nSecond &&
           a.bFlag == b.bFlag && a.text == b.text && a.caption == b.caption;
}

std::string Describe(const WindowOp& op)
{
    const std::string id = " " + std::to_string(op.nID);
    const std::string numbers = " " + std::to_string(op.nFirst) + " " + std::to_string(op.nSecond);
    switch (op.kind)
    {
    case WindowOp::SetScrollPos:
        return "SetScrollPos" + id + numbers;
    case WindowOp::SetSel:
        return "SetSel" + id + numbers;
    case WindowOp::ScrollCaret:
        return "ScrollCaret" + id;
    case WindowOp::ReplaceSel:
        return "ReplaceSel" + id + " " + std::to_string(op.bFlag) + " " + op.text;
    case WindowOp::ExSetSel:
        return "ExSetSel" + id + numbers;
    case WindowOp::SetRange:
        return "SetRange" + id + numbers;
    case WindowOp::SetPos:
        return "SetPos" + id + " " + std::to_string(op.nFirst);
    case WindowOp::AppendText:
        return "AppendText" + id + " " + std::to_string(op.bFlag) + " " + op.text;
    case WindowOp::MessageBox:
        return "MessageBox" + id + " type " + std::to_string(op.nFirst) +
               (op.nSecond == WindowOp::kOwnerStaysUsable ? " owner usable" : "") + " caption " +
               (op.bFlag ? "\"" + op.caption + "\"" : std::string("none")) + " " + op.text;
    case WindowOp::Notify:
        return "Notify" + id + numbers + (op.text.empty() ? "" : " " + op.text);
    }
    return "?";
}
