#!/bin/sh
# Renders one Markdown page to a standalone HTML page for the Windows package, so that a
# double-click opens it in any browser: GitHub-flavoured Markdown (tables) by cmark-gfm, links to
# other pages (.md) turned into links to their .html, every heading given the id its links use,
# and what is meant for a clone only left out: a section whose heading ends in
# <!-- clone only -->, and the lines between <!-- clone only --> and <!-- /clone only -->.
#   render_doc.sh CMARK_GFM IN.md OUT.html
set -eu
cmark=$1 in=$2 out=$3
title=$(sed -n 's/^# //p' "$in" | head -n 1)
tmp="$out.part"
{
    printf '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n' "$title"
    printf '<style>\n'
    cat "$(dirname "$0")/windows/doc.css"
    printf '</style>\n</head>\n<body>\n'
    awk '
        /^```/ { fence = !fence }
        !fence && /^<!-- clone only -->$/ { block = 1; next }
        !fence && /^<!-- \/clone only -->$/ { block = 0; next }
        block { next }
        !fence && /^#+ / {
            level = index($0, " ") - 1
            if (skip && level <= skipLevel) skip = 0
            if ($0 ~ /<!-- clone only -->[ \t]*$/) { skip = 1; skipLevel = level }
        }
        !skip { print }
    ' "$in" | "$cmark" --extension table --extension autolink --extension strikethrough |
    sed -e 's/href="\([^":#]*\)\.md"/href="\1.html"/g' -e 's/href="\([^":#]*\)\.md#/href="\1.html#/g' |
    awk '
        # The id GitHub gives a heading: its text in lower case, spaces as dashes, no punctuation.
        match($0, /^<h[1-6]>.*<\/h[1-6]>$/) {
            text = $0
            gsub(/<[^>]*>/, "", text)
            id = tolower(text)
            gsub(/&[a-z]+;/, "", id)
            gsub(/[^a-z0-9 _-]/, "", id)
            gsub(/ /, "-", id)
            sub(/^<h[1-6]/, "& id=\"" id "\"")
        }
        { print }
    '
    printf '</body>\n</html>\n'
} > "$tmp"
mv "$tmp" "$out"
