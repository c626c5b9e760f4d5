import App.Ostrel 1.0

MainWindow {}
