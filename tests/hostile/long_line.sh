# A line of N stations 1000 m apart, each announced in the platform of the one before: lint finds
# only its two ends to say anything about (three warnings). Written by the long-line cases below.
#   sh long_line.sh N OUT.toml
n=$1; out=$2
awk -v n=$n 'BEGIN {
  print "name = \"long line\"\n\n[run]\nstart_position = 1000000.0\nend_time = 1\n"
  print "[vehicle]\nbrake_notches = 8\npower_notches = 5\nbrake_decel = [0.125, 0.25, 0.375, 0.5, 0.65, 0.8, 0.95, 1.05]\nemergency_decel = 1.25"
  print "brake_pressure = [50000, 100000, 150000, 200000, 250000, 300000, 350000, 400000]\nemergency_pressure = 440000\nresistance = [0.008, 0.0001, 0.000004]"
  print "\n[vehicle.traction]\nspeeds = [0, 60]\nnotches = [[0.2, 0.1], [0.4, 0.2], [0.6, 0.3], [0.8, 0.4], [1.0, 0.5]]\n\n[route]\nsignal = 6\n"
  for (i = 0; i < n; i++) {
    stop = 1000000 + i * 1000
    printf "[[route.station]]\nname = \"S%d\"\nstop = %d.0\ndwell = 5\n", i, stop
    printf "[[route.beacon]]\nat = %d.0\ntype = 2\nto = %d.0\ndata = %d\n", stop - 100, stop + 1030, stop + 1000
  }
}' > $out
