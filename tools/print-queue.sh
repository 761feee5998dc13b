#!/usr/bin/env bash
# Sets up the print queue "PDF" (CUPS with cups-pdf) that the printing tests send a real job to,
# starting cupsd by hand where there is no service manager. Idempotent. It never fails the run:
# where no queue can be had it says why, and the test that needs the queue skips.
set -u

queue=PDF
out_dir=/var/spool/cups-pdf/orlakt
conf=/etc/cups/cups-pdf-${queue}.conf
ppd=lsb/usr/cups-pdf/CUPS-PDF_opt.ppd

say() { echo "print-queue: $*" >&2; }
# However cupsd behaves, the whole setup gives up after about two minutes: every command has its own
# timeout, and the waits and retries below stop at this deadline.
deadline=$((SECONDS + 90))
time_left() { [ "$SECONDS" -lt "$deadline" ]; }
give_up() { say "$*; no print queue, the real-printer test will be skipped"; exit 0; }

[ "$(id -u)" -eq 0 ] || give_up "not running as root"
for tool in cupsd lpadmin lpstat cupsenable cupsaccept; do
  command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || give_up "$tool is not installed"
done
export PATH="$PATH:/usr/sbin"

scheduler_running() { timeout 5 lpstat -r 2>/dev/null | grep -q "scheduler is running"; }

if ! scheduler_running; then
  mkdir -p /run/cups /var/log/cups
  # cupsd stays in the foreground of its own session so it outlives this script but not the machine.
  setsid cupsd -f >/var/log/cups/orlakt-cupsd.log 2>&1 </dev/null &
  echo $! >/run/cups/orlakt-cupsd.pid
  for _ in $(seq 1 50); do
    scheduler_running && break
    time_left || break
    sleep 0.2
  done
  scheduler_running || give_up "cupsd did not start (see /var/log/cups/orlakt-cupsd.log)"
fi

mkdir -p "$out_dir"
chmod 1777 "$out_dir"
# Every font gets a FontName of its own: otherwise Ghostscript's pdfwrite mixes the glyphs of the two
# subsets that pdftocairo makes of one font, and digits and Latin letters come back as other characters.
wanted_conf="Out ${out_dir}
GSCall %s -q -dCompatibilityLevel=%s -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=\"%s\" -dAutoRotatePages=/PageByPage -dAutoFilterColorImages=false -dColorImageFilter=/FlateEncode -dPDFSETTINGS=/prepress -c \"/orlfontn 0 def /orldefinefont /definefont load def /definefont { dup type /dicttype eq { dup /FontName known { /orlfontn orlfontn 1 add store dup /FontName get 80 string cvs orlfontn 10 string cvs exch dup length 2 index length add 1 add string dup 0 3 index putinterval dup 2 index length (_) putinterval dup 2 index length 1 add 4 index putinterval exch pop exch pop cvn 1 index /FontName 3 -1 roll put } if } if orldefinefont } bind def\" -f %s"
if [ "$(cat "$conf" 2>/dev/null)" != "$wanted_conf" ]; then
  printf '%s\n' "$wanted_conf" >"$conf" || give_up "cannot write $conf"
fi

# lpadmin fails with "Bad file descriptor" while cupsd reloads; it works a few seconds later.
retry() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    time_left || break
    timeout 10 "$@" 2>/dev/null && return 0
    sleep 1
  done
  timeout 10 "$@"
}

if ! timeout 5 lpstat -p "$queue" >/dev/null 2>&1; then
  retry lpadmin -p "$queue" -E -v "cups-pdf:/${queue}" -m "$ppd" || give_up "lpadmin could not add the queue"
fi
# The default renderer turns the text into glyph garbage; pdftocairo keeps it text.
retry lpadmin -p "$queue" -o pdftops-renderer-default=pdftocairo || give_up "lpadmin could not set the renderer"
# Only a machine without a default printer gets this queue as its default.
if timeout 5 lpstat -d 2>/dev/null | grep -q "no system default"; then
  retry lpadmin -d "$queue" || say "could not make $queue the default printer"
fi
retry cupsenable "$queue" || give_up "cupsenable failed"
retry cupsaccept "$queue" || give_up "cupsaccept failed"
say "queue $queue is ready; PDFs land in $out_dir"
exit 0
