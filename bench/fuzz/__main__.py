from bench.fuzz.run_fuzz import main

raise SystemExit(main())
